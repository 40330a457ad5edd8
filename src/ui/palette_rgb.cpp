/*
 * Converts packed palette values to 8-bit RGB.
 */
#include "ui/palette_rgb.h"

#include <algorithm>

#include "ui/text_screen.h"

namespace vextral {

std::uint8_t componentTo8Bit(int component) {
  const int c = std::clamp(component, 0, 63);
  // Adding 63 before dividing by 126 rounds to nearest: 32 gives 16383 / 126 = 130, not 129.
  return static_cast<std::uint8_t>((c * 255 * 2 + 63) / (63 * 2));
}

Rgb paletteRgb(std::int32_t colour) {
  const Rgb6 c = splitColour(colour);
  return Rgb{componentTo8Bit(c.red), componentTo8Bit(c.green), componentTo8Bit(c.blue)};
}

}  // namespace vextral
