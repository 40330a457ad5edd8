#pragma once

#include <cstdint>

namespace vextral {

// A colour as displays take it: 8 bits a component.
struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

// The 8-bit intensity of a 6-bit palette component: round(c x 255 / 63), so
// that 0 stays black and 63 is full. Out-of-range components are clamped.
std::uint8_t componentTo8Bit(int component);
// A palette value (65536 x blue + 256 x green + red, 6-bit components) as
// 8-bit RGB, the one conversion every display uses.
Rgb paletteRgb(std::int32_t colour);

}  // namespace vextral
