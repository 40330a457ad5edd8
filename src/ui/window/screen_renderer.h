#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "ui/window/psf_font.h"

namespace vextral {

class TextScreen;

// The window's picture: the 640 x 480 screen, then the port status line and
// under it the chip view, each in a strip of one text row, outside the
// program's screen.
inline constexpr int kCanvasWidth = 640;
inline constexpr int kPictureHeight = 480;
inline constexpr int kStatusHeight = kGlyphHeight;
inline constexpr int kChipViewTop = kPictureHeight + kStatusHeight;
inline constexpr int kChipViewHeight = kGlyphHeight;
inline constexpr int kCanvasHeight = kChipViewTop + kChipViewHeight;
inline constexpr std::size_t kCanvasPixels = std::size_t{kCanvasWidth} * kCanvasHeight;

// A packed palette colour as an opaque ARGB8888 pixel of its paletteRgb().
std::uint32_t argbOfColour(std::int32_t colour);

// Draws every cell in the colours the palette gives its attributes now. The
// graphics screen fills the picture; the 80 x 25 start-up screen (400 pixel
// rows) sits in its middle on black.
void renderScreen(const TextScreen& screen, const CodePageGlyphs& glyphs,
                  std::span<std::uint32_t> canvas);

// Draws the status line (UTF-8, cut at 80 characters) in the standard dark
// grey on black into the strip below the picture.
void renderStatusLine(std::string_view text, const CodePageGlyphs& glyphs,
                      std::span<std::uint32_t> canvas);

// Draws the chip view (UTF-8, cut at 80 characters) in the standard light
// grey on black into the strip below the status line.
void renderChipView(std::string_view text, const CodePageGlyphs& glyphs, std::span<std::uint32_t> canvas);

}  // namespace vextral
