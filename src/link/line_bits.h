#pragma once

#include <cstdint>

namespace vextral {

// The port data bits of the chip's four serial lines: the one place that
// says which wire of the interface board carries which signal. D0 and D5 to
// D7 are never set.
inline constexpr std::uint8_t kCsBit = 2;        // D1, pin 3: chip select, active low
inline constexpr std::uint8_t kIoResetBit = 4;   // D2, pin 4: I/O reset, active high
inline constexpr std::uint8_t kSclkBit = 8;      // D3, pin 5: serial clock
inline constexpr std::uint8_t kSdioBit = 16;     // D4, pin 6: serial data

}  // namespace vextral
