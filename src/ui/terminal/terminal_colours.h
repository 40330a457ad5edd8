#pragma once

#include <array>
#include <cstdint>

#include "ui/palette_rgb.h"

namespace vextral {

// How a terminal shows colours, from best to worst.
enum class ColourMode {
  Direct,       // any 24-bit RGB value is a colour number
  Redefinable,  // 16 colour numbers whose RGB the program may set
  Fixed256,     // xterm's 256 colours
  Fixed88,      // xterm's 88 colours
  Fixed16,      // 16 ANSI colours
  Fixed8,       // 8 ANSI colours, bold brightens the foreground
  Monochrome,   // brightness as bold and dim
};

// A colour as the terminal is told it: a colour number (-1 for the
// terminal's default); on 8-colour terminals bold for the bright half, and
// on terminals without colours bold for bright and dim for dark.
struct TerminalColour {
  int number = -1;
  bool bold = false;
  bool dim = false;
  bool operator==(const TerminalColour&) const = default;
};

// The RGB a fixed terminal colour number shows by default (xterm's tables;
// the 16 ANSI colours as the PC's text colours, in ANSI order).
Rgb fixedColourRgb(int number, int colourCount);
// The colour number of a fixed palette of 256, 88, 16 or 8 colours that is
// nearest to rgb. The 256- and 88-colour palettes pick only from their fixed
// cube and grey ramp, as the first 16 follow the terminal's theme.
int nearestColour(Rgb rgb, int colourCount);
// The colour number of rgb on a direct-colour terminal. Such terminals take
// numbers below 8 as their ANSI colours, so those get green 1 added, which
// no eye can see.
int directColour(Rgb rgb);

// Resolves palette attributes to terminal colours for one colour mode.
class ColourMap {
 public:
  ColourMap(ColourMode mode, int colourCount);

  ColourMode mode() const { return mode_; }
  TerminalColour foreground(int attribute, std::int32_t colour) const;
  TerminalColour background(int attribute, std::int32_t colour) const;

  // The colour number set aside for an attribute on a redefinable terminal:
  // the one that shows the attribute's default colour before it is set, so
  // a terminal that ignores the redefinitions still shows the usual colours.
  int slot(int attribute) const { return slots_[attribute]; }

 private:
  TerminalColour resolve(int attribute, std::int32_t colour, bool isForeground) const;

  ColourMode mode_;
  int colourCount_;
  std::array<int, 16> slots_{};
};

// The mode for a terminal that reports these capabilities.
ColourMode chooseColourMode(bool hasColours, bool directRgb, bool canChangeColours, int colourCount);

}  // namespace vextral
