#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "link/line_bits.h"

namespace vextral::test {

// The port bytes of a serial transfer, written out bit by bit the way the
// chip expects them: per bit data set-up, rising clock, falling clock, with
// `rest` (chip select and I/O reset) held on every byte.
inline void appendBits(std::vector<std::uint8_t>& out, std::uint64_t value, int bits, std::uint8_t rest = 0) {
  for (int i = bits - 1; i >= 0; --i) {
    const std::uint8_t data = ((value >> i) & 1) != 0 ? kSdioBit : 0;
    out.push_back(rest | data);
    out.push_back(rest | data | kSclkBit);
    out.push_back(rest | data);
  }
}

inline std::vector<std::uint8_t> bitBytes(std::uint64_t value, int bits, std::uint8_t rest = 0) {
  std::vector<std::uint8_t> out;
  appendBits(out, value, bits, rest);
  return out;
}

// A whole programming burst as the link sends it for 10 MHz from a 100 MHz
// reference in level control: chip select low, the I/O reset pulse, five
// registers, chip select high. For the back ends that must carry it whole.
inline std::vector<std::uint8_t> levelControlBurst() {
  std::vector<std::uint8_t> out = {0, kIoResetBit, 0};
  const auto add = [&out](int address, std::uint64_t value, int bits) {
    appendBits(out, static_cast<std::uint64_t>(address), 8);
    appendBits(out, value, bits);
  };
  add(5, 0x00400000, 32);
  add(7, 0x00200161, 32);
  add(2, 0x199999999999, 48);
  add(8, 0x0FFF, 16);
  add(9, 0x0FFF, 16);
  out.push_back(kCsBit | kSdioBit);
  return out;
}

// The data bits of a byte stream as sampled on each rising clock edge, read
// as one number (bits beyond 64 fall off the top).
inline std::uint64_t sampledValue(const std::vector<std::uint8_t>& bytes, std::uint8_t previous = 0) {
  std::uint64_t value = 0;
  for (std::uint8_t byte : bytes) {
    if ((byte & kSclkBit) != 0 && (previous & kSclkBit) == 0) value = (value << 1) | ((byte & kSdioBit) != 0 ? 1 : 0);
    previous = byte;
  }
  return value;
}

}  // namespace vextral::test
