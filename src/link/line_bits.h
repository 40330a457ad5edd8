#pragma once

#include <array>
#include <cstdint>

namespace vextral {

// The port data bits of the chip's four serial lines: the one place that
// says which wire of the interface board carries which signal. D0 and D5 to
// D7 are never set.
inline constexpr std::uint8_t kCsBit = 2;        // D1, pin 3: chip select, active low
inline constexpr std::uint8_t kIoResetBit = 4;   // D2, pin 4: I/O reset, active high
inline constexpr std::uint8_t kSclkBit = 8;      // D3, pin 5: serial clock
inline constexpr std::uint8_t kSdioBit = 16;     // D4, pin 6: serial data

// The four wires in the order that hosts with lines of their own (GPIO,
// FTDI) list them: wire 0 chip select, 1 I/O reset, 2 serial clock, 3 data.
inline constexpr std::array<std::uint8_t, 4> kWireBits = {kCsBit, kIoResetBit, kSclkBit, kSdioBit};

// The port byte as four wire levels, wire i in bit i.
constexpr std::uint8_t wireLevels(std::uint8_t portByte) {
  std::uint8_t levels = 0;
  for (std::size_t i = 0; i < kWireBits.size(); ++i) {
    if ((portByte & kWireBits[i]) != 0) levels |= static_cast<std::uint8_t>(1u << i);
  }
  return levels;
}

// The port byte that four wire levels stand for.
constexpr std::uint8_t portByteOf(std::uint8_t levels) {
  std::uint8_t byte = 0;
  for (std::size_t i = 0; i < kWireBits.size(); ++i) {
    if ((levels & (1u << i)) != 0) byte |= kWireBits[i];
  }
  return byte;
}

// Between bursts: chip select high (deselected), the other lines low.
inline constexpr std::uint8_t kIdleByte = kCsBit;

}  // namespace vextral
