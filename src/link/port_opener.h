#pragma once

#include <memory>
#include <string>

#include "link/port_backend.h"

namespace vextral {

struct ParallelPort;

// What opening a port gave: a back end ready for writes, or none and the
// line that tells the operator why.
struct OpenedPort {
  std::unique_ptr<PortBackend> backend;
  std::string failure;
};

// How the port selector reaches real hardware; tests put a recording one in.
class PortOpener {
 public:
  virtual ~PortOpener() = default;
  // A ppdev device, by path. label names it in descriptions.
  virtual OpenedPort openDevice(const std::string& devicePath, const std::string& label) = 0;
  // Direct port I/O at the base of a port the kernel reports. No back end and
  // an empty failure: direct I/O is not for this process.
  virtual OpenedPort openDirect(const ParallelPort& port, const std::string& label) = 0;
};

// The real thing: ppdev devices, and direct I/O only for a root process.
class SystemPortOpener final : public PortOpener {
 public:
  OpenedPort openDevice(const std::string& devicePath, const std::string& label) override;
  OpenedPort openDirect(const ParallelPort& port, const std::string& label) override;
};

}  // namespace vextral
