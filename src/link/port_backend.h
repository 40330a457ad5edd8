#pragma once

#include <cstdint>
#include <string>

namespace vextral {

// Where the bytes of the link finally go: a real parallel port or the
// simulated chip. A back end never throws on a write; a failure is recorded
// in its description so the operator sees it.
class PortBackend {
 public:
  virtual ~PortBackend() = default;
  virtual void write(std::uint8_t byte) = 0;
  // One line for the operator naming the port and any failure it met.
  virtual const std::string& description() const = 0;
};

}  // namespace vextral
