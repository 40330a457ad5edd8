#pragma once

#include <cstdint>

namespace vextral {

// What the serial link writes to: the bytes of its four lines, to the
// parallel port that the port address names.
class DataPort {
 public:
  virtual ~DataPort() = default;
  // The port address is lptAddr from the next write on; told before the
  // first write and whenever it changes.
  virtual void setAddress(std::int16_t lptAddr) = 0;
  virtual void write(std::uint8_t byte) = 0;
  // A programming burst has ended (or was abandoned): a point to flush traces
  // and the bytes that a back end gathers.
  virtual void endBurst() = 0;
};

}  // namespace vextral
