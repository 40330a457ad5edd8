/*
 * Checks how colours of the PC palette are shown on terminals of differing ability.
 * chooseColourMode picks a mode from what the terminal reports, and a ColourMap built with a mode
 * turns an attribute and its packed colour into a TerminalColour: a number with bold and dim
 * flags. The single steps are tested too: nearestColour finds the closest entry of a fixed table,
 * fixedColourRgb gives the RGB value of an entry, and directColour packs the value itself.
 */
#include "ui/terminal/terminal_colours.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <vector>

#include "ui/text_screen.h"

namespace vextral {

// int{} makes the components print as numbers; a std::uint8_t would be written as a character. The
// operator sits in the namespace of Rgb so that gtest finds it for its failure messages.
std::ostream& operator<<(std::ostream& out, const Rgb& rgb) {
  return out << '(' << int{rgb.red} << ", " << int{rgb.green} << ", " << int{rgb.blue} << ')';
}

namespace {

struct NearestCase {
  Rgb rgb;
  int colourCount;
  int expected;
};

TEST(TerminalColours, NearestFixedColours) {
  // In the 256-colour cube, 16 + 36r + 6g + b, the levels are 0, 95, 135, 175, 215 and 255: 162 is
  // nearest to 175, level 3, hence 19, and 202, 202, 0 takes level 4 twice, 16 + 144 + 24 = 184.
  // The greys from 232 run from 8 to 238 in tens: 170 is 2 away from 168, entry 248, but 5 away
  // from the cube's 175. With 88 colours the levels are 0, 139, 205 and 255, so 202, 202, 0 gives
  // 16 + 32 + 8 = 56.
  const std::vector<NearestCase> cases = {
      {{0, 0, 162}, 256, 19},     // the main screen's dark blue
      {{0, 0, 162}, 88, 17},
      {{0, 0, 162}, 16, 4},
      {{0, 0, 162}, 8, 4},
      {{170, 170, 170}, 256, 248},  // light grey: the grey ramp beats the cube
      {{170, 170, 170}, 16, 7},
      {{85, 85, 85}, 256, 240},
      {{85, 85, 85}, 88, 81},
      {{85, 85, 85}, 16, 8},
      {{202, 202, 0}, 256, 184},
      {{202, 202, 0}, 88, 56},
      {{95, 135, 175}, 256, 67},  // exactly a cube colour
      {{128, 128, 128}, 256, 244},
      {{255, 255, 255}, 256, 231},
      {{255, 255, 255}, 88, 79},
      {{0, 0, 0}, 256, 16},  // the cube's black, not the themeable colour 0
  };
  for (const NearestCase& c : cases) {
    EXPECT_EQ(nearestColour(c.rgb, c.colourCount), c.expected) << c.rgb << " of " << c.colourCount;
  }
}

// ANSI numbers its colours red-green-blue, the PC blue-green-red: the PC's
// default colours must land on the ANSI colour of the same name.
TEST(TerminalColours, DefaultPaletteLandsOnTheAnsiColoursOfTheSameName) {
  // The blue and red bits, 1 and 4, trade places while green 2 and bright 8 stay: attribute 6
  // becomes 3 and 9 becomes 12.
  const int ansiOfAttribute[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int attribute = 0; attribute < 16; ++attribute) {
    const Rgb rgb = paletteRgb(TextScreen::defaultPalette()[attribute]);
    EXPECT_EQ(nearestColour(rgb, 16), ansiOfAttribute[attribute]) << "attribute " << attribute;
    EXPECT_EQ(fixedColourRgb(ansiOfAttribute[attribute], 16), rgb) << "attribute " << attribute;
  }
}

TEST(TerminalColours, FixedTablesAreXtermsColours) {
  EXPECT_EQ(fixedColourRgb(16, 256), (Rgb{0, 0, 0}));
  EXPECT_EQ(fixedColourRgb(67, 256), (Rgb{95, 135, 175}));
  EXPECT_EQ(fixedColourRgb(231, 256), (Rgb{255, 255, 255}));
  EXPECT_EQ(fixedColourRgb(232, 256), (Rgb{8, 8, 8}));
  EXPECT_EQ(fixedColourRgb(255, 256), (Rgb{238, 238, 238}));
  EXPECT_EQ(fixedColourRgb(17, 88), (Rgb{0, 0, 139}));
  EXPECT_EQ(fixedColourRgb(79, 88), (Rgb{255, 255, 255}));
  EXPECT_EQ(fixedColourRgb(80, 88), (Rgb{46, 46, 46}));
  EXPECT_EQ(fixedColourRgb(87, 88), (Rgb{231, 231, 231}));
}

TEST(TerminalColours, LargePalettesNeverPickTheThemeableFirstSixteen) {
  // Steps of 17 take in both 0 and 255, giving 16 values per component and 4096 colours in all.
  for (int r = 0; r < 256; r += 17) {
    for (int g = 0; g < 256; g += 17) {
      for (int b = 0; b < 256; b += 17) {
        const Rgb rgb{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
        ASSERT_GE(nearestColour(rgb, 256), 16) << rgb;
        ASSERT_LT(nearestColour(rgb, 256), 256) << rgb;
        ASSERT_GE(nearestColour(rgb, 88), 16) << rgb;
        ASSERT_LT(nearestColour(rgb, 88), 88) << rgb;
      }
    }
  }
}

TEST(TerminalColours, DirectColourNumbersAreTheRgbValue) {
  EXPECT_EQ(directColour({202, 202, 0}), 0xcaca00);
  EXPECT_EQ(directColour({0, 0, 162}), 0x0000a2);
  EXPECT_EQ(directColour({255, 255, 255}), 0xffffff);
}

// Direct-colour terminals read numbers below 8 as ANSI colours: black would
// show as the theme's black and blue 4 as the theme's blue.
TEST(TerminalColours, DirectColoursStayClearOfTheAnsiNumbers) {
  for (std::uint8_t blue : {0, 4, 7}) {
    // Together the checks leave one answer, 256 + blue: blue 4 becomes 260, that is green raised
    // by 1, which is above the ANSI numbers yet looks almost the same.
    const int number = directColour({0, 0, blue});
    EXPECT_GE(number, 8);
    EXPECT_EQ(number & 0xff, blue);
    EXPECT_EQ(number >> 16, 0);
    EXPECT_LE((number >> 8) & 0xff, 1);
  }
}

struct ModeCase {
  bool hasColours;
  bool directRgb;
  bool canChange;
  int colourCount;
  ColourMode expected;
};

TEST(TerminalColours, ModeIsTheBestTheTerminalOffers) {
  const std::vector<ModeCase> cases = {
      {false, false, false, 0, ColourMode::Monochrome},
      {true, false, false, 2, ColourMode::Monochrome},
      {true, true, false, 1 << 24, ColourMode::Direct},
      {true, true, true, 1 << 24, ColourMode::Direct},
      {true, true, false, 256, ColourMode::Fixed256},  // RGB flag without the colours
      {true, false, true, 256, ColourMode::Fixed256},  // the user's palette is left alone
      {true, false, true, 88, ColourMode::Fixed88},
      {true, false, true, 16, ColourMode::Redefinable},
      {true, false, true, 8, ColourMode::Fixed8},  // too few to redefine 16
      {true, false, false, 256, ColourMode::Fixed256},
      {true, false, false, 88, ColourMode::Fixed88},
      {true, false, false, 16, ColourMode::Fixed16},
      {true, false, false, 8, ColourMode::Fixed8},
  };
  for (const ModeCase& c : cases) {
    EXPECT_EQ(chooseColourMode(c.hasColours, c.directRgb, c.canChange, c.colourCount), c.expected)
        << c.hasColours << c.directRgb << c.canChange << ' ' << c.colourCount;
  }
}

TEST(ColourMap, ResolvesTheColourGivenNotTheAttributesDefault) {
  // The packed colour decides here, not the attribute: 12850 is red 50, green 50, blue 0, so 202,
  // 202, 0 and entry 184. Number -1 stands for the terminal's own colour.
  EXPECT_EQ(ColourMap(ColourMode::Fixed256, 256).foreground(14, 12850), (TerminalColour{184, false}));
  EXPECT_EQ(ColourMap(ColourMode::Fixed16, 16).background(0, 2621440), (TerminalColour{4, false}));
  EXPECT_EQ(ColourMap(ColourMode::Direct, 1 << 24).foreground(14, 12850), (TerminalColour{0xcaca00, false}));
  EXPECT_EQ(ColourMap(ColourMode::Monochrome, 0).foreground(14, 12850), (TerminalColour{-1, true, false}));
}

struct MonochromeCase {
  const char* name;
  std::int32_t colour;
  TerminalColour expected;
};

// Without colours the prompt, the values and a dimmed attenuation still
// differ.
TEST(ColourMap, MonochromeShowsBrightAsBoldAndDarkAsDim) {
  // The strongest component fits these results, the sum does not: light grey adds up to 126 and
  // stays plain, while bright blue adds up to 105 and is bold. In these cases 50 and above are
  // bold, 42 is plain, 21 and below are dim.
  const MonochromeCase cases[] = {
      {"prompt yellow 50, 50, 0", 12850, {-1, true, false}},
      {"white", 0x3f3f3f, {-1, true, false}},
      {"bright blue 21, 21, 63", 0x3f1515, {-1, true, false}},
      {"light grey", 0x2a2a2a, {-1, false, false}},
      {"blue 0, 0, 42", 0x2a0000, {-1, false, false}},
      {"dark grey", 0x151515, {-1, false, true}},
      {"black", 0, {-1, false, true}},
  };
  const ColourMap map(ColourMode::Monochrome, 0);
  for (const MonochromeCase& c : cases) {
    EXPECT_EQ(map.foreground(7, c.colour), c.expected) << c.name;
    EXPECT_EQ(map.background(0, c.colour), TerminalColour{}) << c.name << ": the terminal's own background";
  }
}

TEST(ColourMap, EightColourTerminalsBrightenTheForegroundWithBold) {
  const ColourMap map(ColourMode::Fixed8, 8);
  const auto& palette = TextScreen::defaultPalette();
  // White is ANSI 15, beyond eight colours, so it is shown as 15 - 8 = 7 with bold; yellow, ANSI
  // 11, becomes 3 with bold.
  EXPECT_EQ(map.foreground(15, palette[15]), (TerminalColour{7, true}));
  EXPECT_EQ(map.foreground(7, palette[7]), (TerminalColour{7, false}));
  EXPECT_EQ(map.foreground(14, palette[14]), (TerminalColour{3, true}));
  // Bold does not brighten a background: white falls back to grey.
  EXPECT_EQ(map.background(15, palette[15]), (TerminalColour{7, false}));
}

class RedefinableColourMap : public ::testing::TestWithParam<int> {};

// Each attribute owns a colour number, so redefining it recolours only that
// attribute; and the number shows the attribute's default colour, for the
// terminals that claim to redefine colours but do not.
TEST_P(RedefinableColourMap, EachAttributeOwnsTheNumberNearestItsDefault) {
  const int colourCount = GetParam();
  const ColourMap map(ColourMode::Redefinable, colourCount);
  std::set<int> slots;
  for (int attribute = 0; attribute < 16; ++attribute) {
    const int slot = map.slot(attribute);
    EXPECT_TRUE(slots.insert(slot).second) << "attribute " << attribute << " shares " << slot;
    EXPECT_LT(slot, colourCount);
    // The packed colour passed in makes no difference in this mode; the attribute alone picks the
    // number.
    EXPECT_EQ(map.foreground(attribute, 12850).number, slot);
    EXPECT_EQ(map.background(attribute, 0).number, slot);
    const Rgb wanted = paletteRgb(TextScreen::defaultPalette()[attribute]);
    EXPECT_EQ(slot, nearestColour(wanted, colourCount)) << "attribute " << attribute;
  }
}

INSTANTIATE_TEST_SUITE_P(ColourCounts, RedefinableColourMap, ::testing::Values(16, 88, 256),
    [](const auto& info) { return "Colours" + std::to_string(info.param); });

}  // namespace
}  // namespace vextral
