#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/cp437.h"
#include "ui/window/psf_font.h"

namespace vextral::test {

// Builds small PSF fonts byte by byte. Glyph g is the row pattern of
// patternOf(g), so every glyph of the font can be told from the others.
struct PsfBuilder {
  // Per glyph: the code points the Unicode table lists for it, and the
  // combining sequences after them.
  std::vector<std::vector<char32_t>> table;
  std::vector<std::vector<std::u32string>> sequences;

  static Glyph patternOf(std::size_t glyph) {
    Glyph rows{};
    for (int y = 0; y < kGlyphHeight; ++y) rows[y] = static_cast<std::uint8_t>(glyph * 7 + y * 31 + 1);
    return rows;
  }

  // 256 glyphs listed in reverse code page order: character ch is glyph
  // 255 - ch, so a reader that ignores the table draws the wrong glyphs.
  static PsfBuilder reversedCodePage() {
    PsfBuilder font;
    font.table.resize(256);
    font.sequences.resize(256);
    for (int ch = 0; ch < 256; ++ch) font.table[255 - ch].push_back(cp437ToUnicode(static_cast<std::uint8_t>(ch)));
    return font;
  }

  std::vector<std::uint8_t> psf1(std::uint8_t height = kGlyphHeight) const {
    std::vector<std::uint8_t> bytes{0x36, 0x04, static_cast<std::uint8_t>(table.size() == 512 ? 0x03 : 0x02), height};
    appendGlyphs(bytes, height);
    for (std::size_t g = 0; g < table.size(); ++g) {
      for (char32_t c : table[g]) append16(bytes, static_cast<std::uint16_t>(c));
      for (const std::u32string& sequence : sequencesOf(g)) {
        append16(bytes, 0xFFFE);
        for (char32_t c : sequence) append16(bytes, static_cast<std::uint16_t>(c));
      }
      append16(bytes, 0xFFFF);
    }
    return bytes;
  }

  std::vector<std::uint8_t> psf2(std::uint32_t width = kGlyphWidth, std::uint32_t height = kGlyphHeight) const {
    std::vector<std::uint8_t> bytes{0x72, 0xB5, 0x4A, 0x86};
    const std::uint32_t header[] = {0, 32, 1, static_cast<std::uint32_t>(table.size()), height, height, width};
    for (std::uint32_t value : header) append32(bytes, value);
    appendGlyphs(bytes, height);
    for (std::size_t g = 0; g < table.size(); ++g) {
      for (char32_t c : table[g]) appendUtf8(bytes, c);
      for (const std::u32string& sequence : sequencesOf(g)) {
        bytes.push_back(0xFE);
        for (char32_t c : sequence) appendUtf8(bytes, c);
      }
      bytes.push_back(0xFF);
    }
    return bytes;
  }

 private:
  std::vector<std::u32string> sequencesOf(std::size_t glyph) const {
    return glyph < sequences.size() ? sequences[glyph] : std::vector<std::u32string>{};
  }

  void appendGlyphs(std::vector<std::uint8_t>& bytes, int height) const {
    for (std::size_t g = 0; g < table.size(); ++g) {
      const Glyph rows = patternOf(g);
      for (int y = 0; y < height; ++y) bytes.push_back(rows[y % kGlyphHeight]);
    }
  }
  static void append16(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
  }
  static void append32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
  }
  static void appendUtf8(std::vector<std::uint8_t>& bytes, char32_t c) {
    if (c < 0x80) {
      bytes.push_back(static_cast<std::uint8_t>(c));
    } else if (c < 0x800) {
      bytes.push_back(static_cast<std::uint8_t>(0xC0 | c >> 6));
      bytes.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
    } else {
      bytes.push_back(static_cast<std::uint8_t>(0xE0 | c >> 12));
      bytes.push_back(static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F)));
      bytes.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
    }
  }
};

}  // namespace vextral::test
