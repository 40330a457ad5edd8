#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace vextral {

// A font file that cannot serve the window: unreadable, not PSF, not 8 x 16,
// or without a glyph for some code page 437 character.
class FontError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;

// One 8 x 16 glyph, a byte per pixel row, bit 7 the leftmost pixel.
using Glyph = std::array<std::uint8_t, kGlyphHeight>;

// The glyph that each 8-bit character of the screen shows.
using CodePageGlyphs = std::array<Glyph, 256>;

// An 8 x 16 Linux console font (PSF1 or PSF2) with its Unicode table: the
// table is what says which glyph draws which character, since the glyph
// order differs from font to font.
struct PsfFont {
  std::vector<Glyph> glyphs;
  // For each code point the first glyph that the table lists for it.
  std::unordered_map<char32_t, std::size_t> glyphOf;
};

// Parses the bytes of an uncompressed PSF1 or PSF2 font.
PsfFont parsePsf(std::span<const std::uint8_t> bytes);

// Reads a font file, gzip-compressed (as Debian ships them) or plain.
std::vector<std::uint8_t> readFontFile(const std::string& path);

// The 256 code page 437 glyphs, looked up by the Unicode characters they
// show. Throws FontError naming the characters the font lacks.
CodePageGlyphs codePageGlyphs(const PsfFont& font);

// The console fonts tried in order: Debian's, then the places other
// distributions keep the same font.
const std::vector<std::string>& standardFontPaths();

// The glyphs of the first usable font of the list. When none is usable the
// FontError names every path tried and why each failed.
CodePageGlyphs loadCodePageGlyphs(const std::vector<std::string>& paths);

}  // namespace vextral
