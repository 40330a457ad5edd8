/*
 * Turns a text screen and two lines of text into ARGB pixels in a canvas the caller owns. Screen
 * cells and strip characters alike end in drawGlyph, which computes its address from kCanvasWidth
 * and checks no bounds, so the canvas must hold kCanvasPixels. Each of the three render functions
 * writes only its own rows, so they may be called in any order, and for just the part that
 * changed.
 */
#include "ui/window/screen_renderer.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "ui/cp437.h"
#include "ui/palette_rgb.h"
#include "ui/text_screen.h"
#include "ui/window/utf8.h"

namespace vextral {

namespace {

constexpr std::uint32_t kOpaque = 0xFF000000;
constexpr std::uint32_t kBlack = kOpaque;
constexpr int kStatusAttribute = 8;
constexpr int kChipViewAttribute = 7;

void drawGlyph(const Glyph& glyph, std::uint32_t foreground, std::uint32_t background, int left,
               int top, std::span<std::uint32_t> canvas) {
  for (int y = 0; y < kGlyphHeight; ++y) {
    std::uint32_t* pixel = canvas.data() + std::size_t(top + y) * kCanvasWidth + left;
    const std::uint8_t bits = glyph[y];
    for (int x = 0; x < kGlyphWidth; ++x) {
      // The mask starts at bit 7, the leftmost pixel: a row byte of 0xC0 puts the foreground at x
      // = 0 and 1 and the background in the other six.
      pixel[x] = (bits & (0x80 >> x)) ? foreground : background;
    }
  }
}

// The status line comes from the port layer as UTF-8; what code page 437
// cannot show, and what is not UTF-8, becomes "?".
std::string toCodePage(std::string_view utf8) {
  std::string text;
  std::size_t at = 0;
  while (at < utf8.size()) {
    // Every call moves at forward, whether it yields a character or not, so the loop ends on
    // broken text too.
    const auto codePoint = nextUtf8(utf8, at);
    const auto ch = codePoint ? unicodeToCp437(*codePoint) : std::nullopt;
    text += static_cast<char>(ch ? *ch : '?');
  }
  return text;
}

// One line of text in a strip outside the screen, in a default palette
// colour on black.
void renderStrip(std::string_view text, int attribute, int top, const CodePageGlyphs& glyphs,
                 std::span<std::uint32_t> canvas) {
  const std::uint32_t colour = argbOfColour(TextScreen::defaultPalette()[attribute]);
  std::string line = toCodePage(text);
  // Cut only after the conversion, when each character is one byte, so no UTF-8 sequence is split.
  // The padding overwrites what a longer earlier text left in the strip.
  line.resize(TextScreen::kColumns, ' ');
  for (int column = 0; column < TextScreen::kColumns; ++column) {
    // Where char is signed, a code above 127 would be a negative index without the cast.
    drawGlyph(glyphs[static_cast<std::uint8_t>(line[column])], colour, kBlack, column * kGlyphWidth, top, canvas);
  }
}

}  // namespace

std::uint32_t argbOfColour(std::int32_t colour) {
  const Rgb rgb = paletteRgb(colour);
  // Red 0x12, green 0x34 and blue 0x56 give 0xFF123456.
  return kOpaque | std::uint32_t{rgb.red} << 16 | std::uint32_t{rgb.green} << 8 | rgb.blue;
}

void renderScreen(const TextScreen& screen, const CodePageGlyphs& glyphs,
                  std::span<std::uint32_t> canvas) {
  const int rows = screen.rows();
  // 25 rows leave (480 - 400) / 2 = 40 black pixel rows above and below; 30 rows give 0, and both
  // fills are empty.
  const int top = (kPictureHeight - rows * kGlyphHeight) / 2;
  std::fill_n(canvas.begin(), std::size_t(top) * kCanvasWidth, kBlack);
  std::fill(canvas.begin() + std::size_t(top + rows * kGlyphHeight) * kCanvasWidth,
            canvas.begin() + std::size_t(kPictureHeight) * kCanvasWidth, kBlack);

  std::array<std::uint32_t, 16> colours;
  for (int attribute = 0; attribute < 16; ++attribute) {
    colours[attribute] = argbOfColour(screen.palette(attribute));
  }
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      const Cell& cell = screen.cell(row, column);
      // Only the low four attribute bits choose a colour. The background is palette entry 0 for
      // every cell, while the bands above and below stay black whatever that entry holds.
      drawGlyph(glyphs[cell.ch], colours[cell.attr & 15], colours[0], (column - 1) * kGlyphWidth,
                top + (row - 1) * kGlyphHeight, canvas);
    }
  }
}

void renderStatusLine(std::string_view text, const CodePageGlyphs& glyphs,
                      std::span<std::uint32_t> canvas) {
  renderStrip(text, kStatusAttribute, kPictureHeight, glyphs, canvas);
}

void renderChipView(std::string_view text, const CodePageGlyphs& glyphs, std::span<std::uint32_t> canvas) {
  renderStrip(text, kChipViewAttribute, kChipViewTop, glyphs, canvas);
}

}  // namespace vextral
