/*
 * Checks the text formatMasked() makes from a mask, a value and a number kind, and how
 * writeMasked() puts that text on a screen. The tables pair a mask with the exact text expected,
 * grouped by fit, sign, rounding, carry and overflow; the '#' positions of a field are replaced
 * and the text around them is kept. The last tests start writeMasked() at a chosen cell and read
 * the row back, which shows the cells covered and those left standing.
 */
#include "ui/masked_number.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cfloat>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "common/program_error.h"
#include "support/case_name.h"
#include "ui/text_screen.h"

namespace vextral {
namespace {

struct MaskCase {
  const char* mask;
  double value;
  NumberKind kind;
  // The whole result. A '%' stands before a number too wide for the mask, and also in an exponent
  // above 99: 1e150 becomes 100.000000 times ten to the 148th, whose exponent is shown as %8.
  const char* expected;
};

std::ostream& operator<<(std::ostream& out, const MaskCase& c) {
  return out << '"' << c.mask << "\" " << c.value << " -> \"" << c.expected << '"';
}

// One-letter names keep the cases of the tables short.
constexpr NumberKind D = NumberKind::Double;
constexpr NumberKind S = NumberKind::Single;
constexpr NumberKind I = NumberKind::Int16;

// Widening a float to double is exact, so the case keeps the float's own error. 2.55f is about
// 2.54999995 and shows as 2.5 with one decimal, while the Double 2.55 gives 2.6.
double single(float value) { return value; }

// Names a case by its value, its kind and the letters of the mask's text.
std::string valueKindAndLabel(const ::testing::TestParamInfo<MaskCase>& info) {
  const MaskCase& c = info.param;
  std::string name = c.kind == NumberKind::Single ? test::numberName(static_cast<float>(c.value))
                                                  : test::numberName(c.value);
  name += std::string("_") + test::kindName(c.kind);
  // Takes letters and digits alone, as GoogleTest allows nothing but those and the underscore in a
  // name. The label tells apart cases with equal value and kind: 10 as Double occurs with
  // "####.######", which has no label, and with the mask that gives "1fMHz".
  std::string label;
  for (const char* at = c.mask; *at != '\0'; ++at) {
    // isalnum() is undefined for a negative char, hence the cast.
    if (std::isalnum(static_cast<unsigned char>(*at))) label += *at;
  }
  return label.empty() ? name : name + "_" + label;
}

class Formatting : public ::testing::TestWithParam<MaskCase> {};

TEST_P(Formatting, GivesTheWholeText) {
  const MaskCase& c = GetParam();
  EXPECT_EQ(formatMasked(c.mask, c.value, c.kind), c.expected);
}

// A number that fits is set to the right of its field, its minus sign taking one of the positions.
// 9999.9999996 rounds to 10000.000000, five digits for four positions, so it gets a '%' in front.
// 123456789 is five positions too wide and turns to the exponent form, where the mantissa keeps
// three digits because the first position goes to the sign: 123.456789D+06. A Single has E in
// place of D.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, Formatting,
    ::testing::Values(
        MaskCase{"####.######", 10, D, "  10.000000"},
        MaskCase{"<1> f  =####.###### MHz", 10, D, "<1> f  =  10.000000 MHz"},
        MaskCase{"<1> f  =####.###### MHz", 1234.5678905, D, "<1> f  =1234.567891 MHz"},
        MaskCase{"<1> f  =####.###### MHz", -0.0000001, D, "<1> f  =  -0.000000 MHz"},
        MaskCase{"<4> fi =####.###### MHz", -9.25, D, "<4> fi =  -9.250000 MHz"},
        MaskCase{"####.######", 9999.9999996, D, "%10000.000000"},
        MaskCase{"####.######", 12345.5, D, "%12345.500000"},
        MaskCase{"####.######", -1000, D, "%-1000.000000"},
        MaskCase{"####.######", 123456789, D, "% 123.456789D+06"},
        MaskCase{"<5> LPT addr.     =#### ", 888, I, "<5> LPT addr.     = 888 "},
        MaskCase{"     =#### ", 12345, I, "     =%12345 "},
        MaskCase{"     =#### ", -32768, I, "     =%-32768 "},
        MaskCase{"<6> Att=####.# dB", single(0.45f), S, "<6> Att=   0.4 dB"},
        MaskCase{"####.# dB", single(3.05f), S, "   3.0 dB"},
        MaskCase{"####.# dB", single(1000000000.0f), S, "% 100.0E+07 dB"},
        MaskCase{"<s> fstep######.### kHz", 1000, D, "<s> fstep  1000.000 kHz"},
        MaskCase{"#####.### kHz", 0.001, D, "    0.001 kHz"},
        MaskCase{"#####.### kHz", 1234567890, D, "% 1234.568D+06 kHz"},
        MaskCase{"-> upper ###.###### MHz", 19, D, "-> upper  19.000000 MHz"},
        MaskCase{"-> lower ###.###### MHz", 0.000125, D, "-> lower   0.000125 MHz"},
        MaskCase{"-> upper ###.###### MHz", 1010.5, D, "-> upper %1010.500000 MHz"},
        MaskCase{"-> upper ###.###### MHz", 1500000000, D, "-> upper % 15.000000D+08 MHz"}),
    valueKindAndLabel);

// A negative value that rounds to zero keeps its minus sign, down to the smallest denormal, but
// -0.0 itself prints as plain zero. The sign counts in the width: -999.25 just fills four
// positions, while -32767 needs six.
INSTANTIATE_TEST_SUITE_P(
    ZeroAndSigns, Formatting,
    ::testing::Values(
        MaskCase{"####.######", 0, D, "   0.000000"},
        MaskCase{"####.######", -0.0, D, "   0.000000"},
        MaskCase{"<5> LPT addr.     =#### ", 0, I, "<5> LPT addr.     =   0 "},
        MaskCase{"####.######", std::numeric_limits<double>::denorm_min(), D, "   0.000000"},
        MaskCase{"####.######", -std::numeric_limits<double>::denorm_min(), D, "  -0.000000"},
        MaskCase{"####.######", -0.00000049, D, "  -0.000000"},
        MaskCase{"####.# dB", single(-0.04f), S, "  -0.0 dB"},
        MaskCase{"####.######", -999.25, D, "-999.250000"},
        MaskCase{"####.######", -0.5, D, "  -0.500000"},
        MaskCase{"     =#### ", -32767, I, "     =%-32767 "},
        MaskCase{"     =#### ", -999, I, "     =-999 "},
        MaskCase{"     =#### ", 9999, I, "     =9999 "},
        MaskCase{"     =#### ", 32767, I, "     =%32767 "}),
    valueKindAndLabel);

// Ties that only half-up rounding from the 16-digit form rounds up: the
// stored value lies just below the tie, so rounding it directly gives less.
INSTANTIATE_TEST_SUITE_P(
    HalfUpFromSixteenDigits, Formatting,
    ::testing::Values(
        MaskCase{"####.# dB", 0.25, S, "   0.3 dB"},
        MaskCase{"####.# dB", -0.25, S, "  -0.3 dB"},
        MaskCase{"####.# dB", 0.45, D, "   0.5 dB"},
        MaskCase{"####.# dB", single(2.55f), S, "   2.5 dB"},
        MaskCase{"####.# dB", 2.55, D, "   2.6 dB"},
        MaskCase{"#####.### kHz", 1.0005, D, "    1.001 kHz"},
        MaskCase{"#####.### kHz", -1.0005, D, "   -1.001 kHz"},
        MaskCase{"#####.### kHz", 0.0005, D, "    0.001 kHz"},
        MaskCase{"####.######", 0.0000005, D, "   0.000001"},
        MaskCase{"####.######", -0.0000005, D, "  -0.000001"},
        MaskCase{"####.######", 2.0000004999999, D, "   2.000000"},
        MaskCase{"####.######", 0.1, D, "   0.100000"},
        MaskCase{"####.######", 1.0 / 3.0, D, "   0.333333"},
        MaskCase{"####.######", 2.0 / 3.0, D, "   0.666667"},
        MaskCase{"####.######", 0.0000014999999999999, D, "   0.000001"}),
    valueKindAndLabel);

// A carry out of the last kept digit can run through the integer part and
// lengthen it.
INSTANTIATE_TEST_SUITE_P(
    CarriesIntoTheIntegerPart, Formatting,
    ::testing::Values(
        MaskCase{"####.######", 0.9999996, D, "   1.000000"},
        MaskCase{"####.######", 999.9999996, D, "1000.000000"},
        MaskCase{"####.######", -99.9999996, D, "-100.000000"},
        MaskCase{"####.######", -999.9999996, D, "%-1000.000000"},
        MaskCase{"####.# dB", single(999.96f), S, "1000.0 dB"},
        MaskCase{"####.# dB", single(9999.96f), S, "%10000.0 dB"},
        MaskCase{"#####.### kHz", 99999.9996, D, "%100000.000 kHz"}),
    valueKindAndLabel);

// The full form stays up to four missing positions; one more gives the
// exponent form, rounded from the 16 digits to the mantissa's digits.
INSTANTIATE_TEST_SUITE_P(
    Overflow, Formatting,
    ::testing::Values(
        MaskCase{"####.######", 12345678, D, "%12345678.000000"},
        MaskCase{"####.######", -1234567, D, "%-1234567.000000"},
        MaskCase{"####.######", -12345678, D, "%-123.456780D+05"},
        MaskCase{"####.######", -123456789, D, "%-123.456789D+06"},
        MaskCase{"####.######", 99999999.9999996, D, "% 100.000000D+06"},
        MaskCase{"####.######", 999999999.9, D, "% 100.000000D+07"},
        MaskCase{"####.######", 1234567894.5, D, "% 123.456789D+07"},
        MaskCase{"####.######", 1234567895, D, "% 123.456790D+07"},
        MaskCase{"####.######", 1e99, D, "% 100.000000D+97"},
        MaskCase{"####.######", 1e150, D, "% 100.000000D+%8"},
        MaskCase{"####.######", -1e200, D, "%-100.000000D+%8"},
        MaskCase{"####.######", DBL_MAX, D, "% 179.769313D+%6"},
        MaskCase{"####.# dB", single(99999.9f), S, "%99999.9 dB"},
        MaskCase{"####.# dB", single(12345678.0f), S, "%12345678.0 dB"},
        MaskCase{"####.# dB", single(123456789.0f), S, "% 123.5E+06 dB"},
        MaskCase{"####.# dB", single(99999999.0f), S, "% 100.0E+06 dB"},
        MaskCase{"####.# dB", single(FLT_MAX), S, "% 340.3E+36 dB"},
        MaskCase{"####.# dB", single(-FLT_MAX), S, "%-340.3E+36 dB"},
        MaskCase{"-> lower ###.###### MHz", -1234567, D, "-> lower %-12.345670D+05 MHz"}),
    valueKindAndLabel);

// With Int16 a point is plain text, so "#." gives "5." and ".##" gives ". 7". Only the first field
// takes the value: "## ##" keeps its second group as it stands. A mask without a field comes back
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    MaskText, Formatting,
    ::testing::Values(
        MaskCase{"addr. #### .", 5, I, "addr.    5 ."},
        MaskCase{"#.", 5, I, "5."},
        MaskCase{".##", 7, I, ". 7"},
        MaskCase{"## ##", 1, I, " 1 ##"},
        MaskCase{"no field", 1, D, "no field"}),
    valueKindAndLabel);

TEST(FormatMasked, ValueThatIsNotFiniteIsAnOverflow) {
  for (double value : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
    try {
      formatMasked("####.######", value, NumberKind::Double);
      // Notes the failure without leaving the loop, so the values after it are still tried.
      ADD_FAILURE() << value << " was formatted";
    } catch (const ProgramError& error) {
      EXPECT_STREQ(error.what(), "Overflow");
    }
  }
}

class WriteMasked : public ::testing::Test {
 protected:
  void SetUp() override {
    screen.setGraphicsMode();
    screen.setTextWindow(1, 30);
  }
  // Includes blanks up to column 20, so a comparison also shows the cells just after the written
  // text.
  std::string row(int r) const { return screen.rowCharacters(r).substr(0, 20); }
  TextScreen screen;
};

TEST_F(WriteMasked, WritesAtTheCursorAndEndsTheLine) {
  // Two blanks lie left of column 3 and three more belong to the field, which puts the 0 in column
  // 6.
  screen.moveCursor(4, 3);
  writeMasked(screen, "####.# dB", 0.25, NumberKind::Single);
  EXPECT_EQ(row(4), "     0.3 dB         ");
  EXPECT_EQ(screen.cursorRow(), 5);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST_F(WriteMasked, ShorterTextLeavesTheEndOfAnOverflowStanding) {
  screen.moveCursor(7, 1);
  // Writes 17 characters, "%12345.500000 MHz". The second text has 15, so the last two, "Hz", are
  // not written over.
  writeMasked(screen, "####.###### MHz", 12345.5, NumberKind::Double);
  screen.moveCursor(7, 1);
  writeMasked(screen, "####.###### MHz", 10, NumberKind::Double);
  EXPECT_EQ(row(7), "  10.000000 MHzHz   ");
}

TEST_F(WriteMasked, IntegerMaskCoversOneCellAfterTheDigits) {
  screen.moveCursor(2, 1);
  screen.writeLine("xxxxxxxxxxxxx");
  screen.moveCursor(2, 1);
  // The text is eleven characters long, its last the blank after the digits, so of the thirteen
  // x's two remain.
  writeMasked(screen, "     =#### ", 888, NumberKind::Int16);
  EXPECT_EQ(row(2), "     = 888 xx       ");
}

}  // namespace
}  // namespace vextral
