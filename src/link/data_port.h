#pragma once

#include <cstdint>

namespace vextral {

// What the serial link writes to: one byte to the data register of the
// parallel port at a base address. The address is passed with every byte
// because a new address takes effect at the next write.
class DataPort {
 public:
  virtual ~DataPort() = default;
  virtual void writeData(std::int16_t lptAddr, std::uint8_t byte) = 0;
  // A programming burst has ended (or was abandoned): a point to flush traces.
  virtual void endBurst() = 0;
};

}  // namespace vextral
