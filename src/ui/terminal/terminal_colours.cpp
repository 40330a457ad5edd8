#include "ui/terminal/terminal_colours.h"

#include <algorithm>
#include <limits>

#include "ui/text_screen.h"

namespace vextral {
namespace {

constexpr std::array<std::uint8_t, 6> kCube256{0, 95, 135, 175, 215, 255};
constexpr std::array<std::uint8_t, 4> kCube88{0, 139, 205, 255};
// The 8-bit intensity of the PC's ordinary (not bright) text colours.
constexpr int kOrdinaryIntensity = 170;
constexpr std::array<std::uint8_t, 8> kGreys88{46, 92, 115, 139, 162, 185, 208, 231};

// ANSI numbers red as bit 0 and blue as bit 2, the PC the other way round.
int pcAttributeOfAnsi(int ansi) { return (ansi & 8) | ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2); }

Rgb ansiRgb(int ansi) { return paletteRgb(TextScreen::defaultPalette()[pcAttributeOfAnsi(ansi)]); }

int distance(Rgb a, Rgb b) {
  const int dr = a.red - b.red;
  const int dg = a.green - b.green;
  const int db = a.blue - b.blue;
  return dr * dr + dg * dg + db * db;
}

int firstTrustedColour(int colourCount) { return colourCount >= 88 ? 16 : 0; }

int fixedPaletteFor(int colourCount) {
  if (colourCount >= 256) return 256;
  if (colourCount >= 88) return 88;
  if (colourCount >= 16) return 16;
  return 8;
}

// The fixed colour of the palette nearest to rgb, passing over those taken.
int nearestOf(Rgb rgb, int palette, const std::array<bool, 256>* taken = nullptr) {
  int best = firstTrustedColour(palette);
  int bestDistance = std::numeric_limits<int>::max();
  for (int number = best; number < palette; ++number) {
    if (taken != nullptr && (*taken)[number]) continue;
    const int d = distance(rgb, fixedColourRgb(number, palette));
    if (d < bestDistance) {
      best = number;
      bestDistance = d;
    }
  }
  return best;
}

// Without colours the palette's differences show as brightness: the bright
// colours (the prompts, white) bold, dark grey (an attenuation not in
// force) dim, the ordinary light grey as it is.
TerminalColour monochromeForeground(Rgb rgb) {
  const int brightest = std::max({rgb.red, rgb.green, rgb.blue});
  TerminalColour colour;
  colour.bold = brightest > kOrdinaryIntensity;
  colour.dim = brightest <= kOrdinaryIntensity / 2;
  return colour;
}

}  // namespace

Rgb fixedColourRgb(int number, int colourCount) {
  if (number < 16) return ansiRgb(number);
  if (colourCount >= 256) {
    if (number >= 232) {
      const auto grey = static_cast<std::uint8_t>(8 + 10 * (number - 232));
      return Rgb{grey, grey, grey};
    }
    const int cube = number - 16;
    return Rgb{kCube256[cube / 36], kCube256[cube / 6 % 6], kCube256[cube % 6]};
  }
  if (number >= 80) {
    const auto grey = kGreys88[number - 80];
    return Rgb{grey, grey, grey};
  }
  const int cube = number - 16;
  return Rgb{kCube88[cube / 16], kCube88[cube / 4 % 4], kCube88[cube % 4]};
}

int nearestColour(Rgb rgb, int colourCount) { return nearestOf(rgb, fixedPaletteFor(colourCount)); }

int directColour(Rgb rgb) {
  const int number = (rgb.red << 16) | (rgb.green << 8) | rgb.blue;
  return number < 8 ? number | 0x100 : number;
}

ColourMap::ColourMap(ColourMode mode, int colourCount) : mode_(mode), colourCount_(colourCount) {
  if (mode_ != ColourMode::Redefinable) return;
  // Each attribute takes the free fixed colour nearest to its default, so
  // that no two attributes share a number.
  const int palette = fixedPaletteFor(colourCount_);
  std::array<bool, 256> taken{};
  for (int attribute = 0; attribute < 16; ++attribute) {
    const int best = nearestOf(paletteRgb(TextScreen::defaultPalette()[attribute]), palette, &taken);
    taken[best] = true;
    slots_[attribute] = best;
  }
}

TerminalColour ColourMap::foreground(int attribute, std::int32_t colour) const { return resolve(attribute, colour, true); }

TerminalColour ColourMap::background(int attribute, std::int32_t colour) const { return resolve(attribute, colour, false); }

TerminalColour ColourMap::resolve(int attribute, std::int32_t colour, bool isForeground) const {
  switch (mode_) {
    case ColourMode::Direct: return {directColour(paletteRgb(colour)), false};
    case ColourMode::Redefinable: return {slots_[attribute], false};
    case ColourMode::Fixed256:
    case ColourMode::Fixed88:
    case ColourMode::Fixed16: return {nearestColour(paletteRgb(colour), colourCount_), false};
    case ColourMode::Fixed8:
      if (isForeground) {
        const int number = nearestColour(paletteRgb(colour), 16);
        return {number & 7, number >= 8};
      }
      return {nearestColour(paletteRgb(colour), 8), false};
    case ColourMode::Monochrome:
      if (isForeground) return monochromeForeground(paletteRgb(colour));
      break;
  }
  return {};
}

ColourMode chooseColourMode(bool hasColours, bool directRgb, bool canChangeColours, int colourCount) {
  if (!hasColours || colourCount < 8) return ColourMode::Monochrome;
  if (directRgb && colourCount >= (1 << 24)) return ColourMode::Direct;
  // The large palettes' fixed cube and grey ramp are left alone by colour
  // themes: picking from them keeps the user's own palette as it is.
  if (colourCount >= 256) return ColourMode::Fixed256;
  if (colourCount >= 88) return ColourMode::Fixed88;
  if (canChangeColours && colourCount >= 16) return ColourMode::Redefinable;
  if (colourCount >= 16) return ColourMode::Fixed16;
  return ColourMode::Fixed8;
}

}  // namespace vextral
