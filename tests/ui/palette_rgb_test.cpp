/*
 * Checks how a packed palette number becomes an 8-bit RGB colour. One test puts single components
 * through componentTo8Bit; the parameterised suite puts whole numbers through paletteRgb, which
 * has to split them in the right order before scaling. Cases with unequal components would expose
 * a swapped red and blue.
 */
#include "ui/palette_rgb.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace vextral {
namespace {

TEST(PaletteRgb, SixBitComponentsScaleToRoundedEightBits) {
  // The scale is component x 255 / 63, rounded to the nearest: 62 gives 250.95 and so 251, where
  // cutting off would give 250. Values outside 0 to 63 are clamped, so 64 gives 255 and -1 gives
  // 0.
  const std::pair<int, int> cases[] = {{0, 0},    {1, 4},    {2, 8},    {13, 53},  {21, 85}, {40, 162},
                                       {42, 170}, {50, 202}, {62, 251}, {63, 255}, {64, 255}, {-1, 0}};
  for (const auto& [component, expected] : cases) EXPECT_EQ(componentTo8Bit(component), expected) << component;
}

struct ColourCase {
  std::int32_t colour;
  Rgb rgb;
};

class PaletteColours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(PaletteColours, SplitAsBlueGreenRedAndScaleEachComponent) {
  const Rgb got = paletteRgb(GetParam().colour);
  EXPECT_EQ(got, GetParam().rgb) << int{got.red} << ", " << int{got.green} << ", " << int{got.blue};
}

// Packed as 65536 x blue + 256 x green + red.
INSTANTIATE_TEST_SUITE_P(Values, PaletteColours,
                         ::testing::Values(ColourCase{2621440, {0, 0, 162}},       // dark-blue background
                                           ColourCase{12850, {202, 202, 0}},       // yellow title
                                           ColourCase{2634240, {0, 202, 162}},     // colour 3 of the main screen
                                           ColourCase{0x2A2A2A, {170, 170, 170}},  // light grey
                                           ColourCase{0x151515, {85, 85, 85}},     // dark grey
                                           ColourCase{0x3F3F3F, {255, 255, 255}},  // white
                                           ColourCase{63, {255, 0, 0}},
                                           ColourCase{13 << 16, {0, 0, 53}},  // 52.6 rounds up
                                           ColourCase{0, {0, 0, 0}}),
                         [](const auto& info) {
                           // gtest wants distinct names of letters, digits or underscores; "Bgr"
                           // and six hex digits, such as Bgr280000 for 2621440, need 10 bytes with
                           // the terminator.
                           char name[16];
                           std::snprintf(name, sizeof name, "Bgr%06X", static_cast<unsigned>(info.param.colour));
                           return std::string(name);
                         });

}  // namespace
}  // namespace vextral
