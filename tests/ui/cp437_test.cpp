/*
 * Checks the translation between CP437 byte codes and Unicode in both directions, and the UTF-8
 * text made from it. Chosen codes pin single glyphs, while loops over the code range check that
 * glyphs are distinct and map back to their code. Code 0 breaks that rule, as it shows the same
 * blank as 32, and has its own test.
 */
#include "ui/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace vextral {
namespace {

TEST(Cp437, GlyphsOfEachRegionOfTheTable) {
  struct Case {
    int ch;
    char32_t glyph;
  };
  // Codes below 32 are expected as pictures, not as control characters: 13 is a musical note, not
  // a carriage return.
  for (const Case& c : {Case{0, U' '},         Case{1, U'\u263A'},   Case{2, U'\u263B'},   Case{3, U'\u2665'},
                        Case{7, U'\u2022'},    Case{13, U'\u266A'},  Case{15, U'\u263C'},  Case{16, U'\u25BA'},
                        Case{20, U'\u00B6'},   Case{21, U'\u00A7'},  Case{27, U'\u2190'},  Case{31, U'\u25BC'},
                        Case{32, U' '},        Case{65, U'A'},       Case{126, U'~'},      Case{127, U'\u2302'},
                        Case{128, U'\u00C7'},  Case{155, U'\u00A2'}, Case{158, U'\u20A7'}, Case{159, U'\u0192'},
                        Case{169, U'\u2310'},  Case{176, U'\u2591'}, Case{179, U'\u2502'}, Case{186, U'\u2551'},
                        Case{196, U'\u2500'},  Case{201, U'\u2554'}, Case{219, U'\u2588'}, Case{223, U'\u2580'},
                        Case{224, U'\u03B1'},  Case{225, U'\u00DF'}, Case{230, U'\u00B5'}, Case{236, U'\u221E'},
                        Case{249, U'\u2219'},  Case{250, U'\u00B7'}, Case{254, U'\u25A0'}, Case{255, U'\u00A0'}}) {
    EXPECT_EQ(cp437ToUnicode(static_cast<std::uint8_t>(c.ch)), c.glyph) << "character " << c.ch;
  }
}

TEST(Cp437, PrintableAsciiIsItself) {
  for (int ch = 32; ch <= 126; ++ch) EXPECT_EQ(cp437ToUnicode(static_cast<std::uint8_t>(ch)), char32_t(ch));
}

TEST(Cp437, EveryCharacterButZeroHasItsOwnGlyphAndRoundTrips) {
  std::set<char32_t> glyphs;
  // The loop leaves out 0, whose blank would clash with that of 32 in the set.
  for (int ch = 1; ch < 256; ++ch) {
    const char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(ch));
    EXPECT_TRUE(glyphs.insert(glyph).second) << "character " << ch << " repeats a glyph";
    EXPECT_GE(glyph, U' ') << "character " << ch << " has no visible glyph";
    EXPECT_EQ(unicodeToCp437(glyph), std::optional<std::uint8_t>(ch)) << "character " << ch;
  }
}

TEST(Cp437, ZeroShowsAsABlankAndUnknownCharactersHaveNoCode) {
  // Both 0 and 32 show as a space, so the way back has to settle on one of them, and that is 32.
  EXPECT_EQ(unicodeToCp437(U' '), std::optional<std::uint8_t>(32));
  EXPECT_EQ(unicodeToCp437(U'\0'), std::optional<std::uint8_t>(0));
  EXPECT_EQ(unicodeToCp437(U'\u20AC'), std::nullopt);
  // Code 13 stands for its note glyph, so a carriage return has no code of its own.
  EXPECT_EQ(unicodeToCp437(U'\r'), std::nullopt);
}

TEST(Cp437, Utf8EncodesOneTwoAndThreeByteGlyphs) {
  EXPECT_EQ(cp437ToUtf8(""), "");
  // The four characters take 1, 2, 3 and 2 bytes in UTF-8.
  EXPECT_EQ(cp437ToUtf8("A\x81\x01\xFF"), "A\u00FC\u263A\u00A0");
  // The length is given because a plain literal would end at the zero and lose the x.
  EXPECT_EQ(cp437ToUtf8(std::string_view("\0x", 2)), " x");
}

}  // namespace
}  // namespace vextral
