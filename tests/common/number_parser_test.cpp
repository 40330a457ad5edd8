/*
 * Checks parseNumber against tables that pair a text and a number kind with what must come out.
 * Rows that give a value run through ParseNumber, which compares the value, the offset where
 * reading ended and the character waiting there. Rows that must fail run through ParseNumberError,
 * which compares the message of the ProgramError. Each table covers one subject, and many rows sit
 * in pairs on either side of a limit, so a change to a limit has to be followed in both the value
 * tables and the error tables.
 */
#include "common/number_parser.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>

#include "common/program_error.h"
#include "support/case_name.h"

namespace vextral {
namespace {

constexpr auto D = NumberKind::Double;
constexpr auto S = NumberKind::Single;
constexpr auto I = NumberKind::Int16;

// Names a case by the text it reads and the kind it reads it as.
template <typename Case>
std::string textAndKind(const ::testing::TestParamInfo<Case>& info) {
  // gtest wants each name in a suite to be unique. The kind is part of it because one text can
  // occur twice: Rounding reads 0.1 both as D and as S.
  return test::caseName(info.param.text) + "_" + test::kindName(info.param.kind);
}

struct ParseCase {
  std::string text;
  NumberKind kind;
  // A double whatever the kind, so a Single row holds the rounded float widened again: 0.1 read as
  // S is static_cast<double>(0.1f), not 0.1.
  double value;
  // Offset from the start of the text, with blanks and any type character counted: "  7.0503  "
  // ends at 10, its full length.
  std::size_t end;
  std::optional<char> next;  // nothing: the number runs to the end of the text
};

// gtest prints a failing row through this operator.
std::ostream& operator<<(std::ostream& out, const ParseCase& c) {
  return out << '"' << c.text << "\" kind " << static_cast<int>(c.kind);
}

class ParseNumber : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseNumber, ReadsValueAndWhereItEnds) {
  const ParseCase& c = GetParam();
  const ParsedNumber parsed = parseNumber(c.text, c.kind);
  // Compared exactly, without a tolerance, so a result that is one rounding step off fails.
  EXPECT_EQ(parsed.value, c.value);
  // -0.0 == 0.0 holds, so the check above cannot see a negative zero. This one does, for rows such
  // as -0, -1E-400 and -0.4 read as Int16.
  EXPECT_FALSE(std::signbit(parsed.value) && c.value == 0) << "zero must not carry a sign";
  EXPECT_EQ(parsed.end, c.end);
  EXPECT_EQ(parsed.atEnd, !c.next.has_value());
  // At the end of the text there is no next character, and what parsed.next holds then is left
  // open.
  if (c.next) {
    EXPECT_EQ(parsed.next, *c.next);
  }
}

// After a point it pushes the 1 to the 401st decimal place, which reads as 0; after a 1 it makes a
// number too large for a double, which raises Overflow.
const std::string k400Zeros(400, '0');

// Blanks are skipped between digits too, so the last row joins five lines into 1091000888. Text
// without a number is no error: it gives 0 and ends where reading stopped. An exponent letter is
// taken even if no digits follow, which is why 12dB ends at 3, before the B, while 12abc ends at
// 2.
INSTANTIATE_TEST_SUITE_P(
    Decimal, ParseNumber,
    ::testing::Values(
        ParseCase{"", D, 0, 0, {}}, ParseCase{"   ", D, 0, 3, {}},
        ParseCase{"  7.0503  ", D, 7.0503, 10, {}}, ParseCase{"1 000", D, 1000, 5, {}},
        ParseCase{"-5", D, -5, 2, {}}, ParseCase{"+5", D, 5, 2, {}},
        ParseCase{"- 5", D, -5, 3, {}}, ParseCase{".5", D, 0.5, 2, {}},
        ParseCase{"5.", D, 5, 2, {}}, ParseCase{"5.25", D, 5.25, 4, {}},
        ParseCase{"0005", D, 5, 4, {}}, ParseCase{"-0", D, 0, 2, {}},
        // Carriage returns count as blanks only inside the number, not after it.
        ParseCase{"1\t0\r0\n0", D, 1000, 7, {}}, ParseCase{"5\r", D, 5, 1, '\r'},
        ParseCase{"\t\n 5 \n", D, 5, 6, {}}, ParseCase{"1E3", D, 1000, 3, {}},
        ParseCase{"1e3", D, 1000, 3, {}}, ParseCase{"1D3", D, 1000, 3, {}},
        ParseCase{"1d+3", D, 1000, 4, {}}, ParseCase{"1.5E-3", D, 0.0015, 6, {}},
        ParseCase{"2 D 2", D, 200, 5, {}}, ParseCase{"12E", D, 12, 3, {}},
        ParseCase{"12E-", D, 12, 4, {}}, ParseCase{"12abc", D, 12, 2, 'a'},
        ParseCase{"12dB", D, 12, 3, 'B'}, ParseCase{"1,5", D, 1, 1, ','},
        ParseCase{"1 ,5", D, 1, 2, ','}, ParseCase{"1.2.3", D, 1.2, 3, '.'},
        ParseCase{"5-3", D, 5, 1, '-'}, ParseCase{"abc", D, 0, 0, 'a'},
        ParseCase{"  abc", D, 0, 2, 'a'}, ParseCase{"-", D, 0, 1, {}},
        ParseCase{"+ ", D, 0, 2, {}}, ParseCase{".", D, 0, 1, {}},
        // An exponent needs a digit before it.
        ParseCase{"E5", D, 0, 0, 'E'}, ParseCase{".E5", D, 0, 1, 'E'},
        ParseCase{"10\n9\n100\n0\n888\n", D, 1091000888, 15, {}}),
    textAndKind<ParseCase>);

// Values too small for the kind become 0 without an error, and a zero stays zero whatever its
// exponent. 9223372036854776833 is one above the tie and has only 19 digits, so it rounds up to
// 2^63 + 2048. For Single, 3.40282356E38 still rounds down to FLT_MAX, while 3.4028236E38 in the
// Overflow table does not. 1E-45 is more than half of 2^-149, so it rounds up to that and not to
// 0.
INSTANTIATE_TEST_SUITE_P(
    Rounding, ParseNumber,
    ::testing::Values(
        ParseCase{"0.1", D, 0.1, 3, {}},
        ParseCase{"1.7976931348623157D308", D, DBL_MAX, 22, {}},
        ParseCase{"4.9E-324", D, 0x1p-1074, 8, {}}, ParseCase{"1E-320", D, 1e-320, 6, {}},
        ParseCase{"-1E-400", D, 0, 7, {}}, ParseCase{"1E-400", D, 0, 6, {}},
        ParseCase{"0E999999999999", D, 0, 14, {}},
        ParseCase{"1E-99999999999999999999", D, 0, 23, {}},
        ParseCase{"." + k400Zeros + "1", D, 0, 402, {}},
        // Only 19 significant digits count: the 20th cannot lift an exact tie
        // between 2^63 and the next double, which goes to the even 2^63.
        ParseCase{"9223372036854776832.1", D, 0x1p63, 21, {}},
        ParseCase{"9223372036854776832.1D0", D, 0x1p63, 23, {}},
        ParseCase{"9223372036854776833", D, 0x1p63 + 2048, 19, {}},
        // Dropped digits still count for the magnitude.
        ParseCase{"123456789012345678901234", D, 1.23456789012345678e23, 24, {}},
        ParseCase{"0.1", S, static_cast<double>(0.1f), 3, {}},
        ParseCase{"3.4028235E38", S, FLT_MAX, 12, {}},
        ParseCase{"3.40282356E38", S, FLT_MAX, 13, {}},
        ParseCase{"-3.40282356E38", S, -FLT_MAX, 14, {}},
        ParseCase{"1E-50", S, 0, 5, {}},
        ParseCase{"1E-45", S, static_cast<double>(0x1p-149f), 5, {}}),
    textAndKind<ParseCase>);

// Halves go to the even neighbour: 888.5 gives 888, 889.5 gives 890. The range is checked after
// rounding, so -32768.5 fits as -32768, while 32767.5 would become 32768 and is in the Overflow
// table.
INSTANTIATE_TEST_SUITE_P(
    Int16, ParseNumber,
    ::testing::Values(
        ParseCase{"888", I, 888, 3, {}}, ParseCase{"888.5", I, 888, 5, {}},
        ParseCase{"889.5", I, 890, 5, {}}, ParseCase{"2.5", I, 2, 3, {}},
        ParseCase{"3.5", I, 4, 3, {}}, ParseCase{"-2.5", I, -2, 4, {}},
        ParseCase{"-0.4", I, 0, 4, {}}, ParseCase{"-32768", I, -32768, 6, {}},
        ParseCase{"32767", I, 32767, 5, {}}, ParseCase{"-32768.5", I, -32768, 8, {}},
        ParseCase{"32767.4", I, 32767, 7, {}}, ParseCase{"8.88E2", I, 888, 6, {}},
        ParseCase{"00000000000000000000888", I, 888, 23, {}}),
    textAndKind<ParseCase>);

// &H reads hexadecimal, &O or a bare & octal; &18 therefore stops before the 8 with value 1.
// Results of 32 bits are signed: &HFFFFFFFF is -1. As Int16, &HFFFF is also -1, and &HFFFF8000
// fits because it is -32768. Size goes by the value, not the digit count, so sixteen digits ending
// in FF give 255. &H7FFFFFFF as Single is 2147483648, the nearest float.
INSTANTIATE_TEST_SUITE_P(
    Based, ParseNumber,
    ::testing::Values(
        ParseCase{"&H378", I, 888, 5, {}}, ParseCase{"&h378", D, 888, 5, {}},
        ParseCase{"&HFFFF", I, -1, 6, {}}, ParseCase{"&H8000", I, -32768, 6, {}},
        ParseCase{"&H7FFF", I, 32767, 6, {}}, ParseCase{"&Hff", D, 255, 4, {}},
        ParseCase{"&O17", D, 15, 4, {}}, ParseCase{"&o17", D, 15, 4, {}},
        ParseCase{"&17", D, 15, 3, {}}, ParseCase{"&18", D, 1, 2, '8'},
        ParseCase{"&H", D, 0, 2, {}}, ParseCase{"&", D, 0, 1, {}},
        ParseCase{"&H 1", D, 0, 3, '1'}, ParseCase{"&Z", D, 0, 1, 'Z'},
        ParseCase{"&H10000", D, 65536, 7, {}}, ParseCase{"&HFFFFFFFF", D, -1, 10, {}},
        ParseCase{"&H80000000", D, -2147483648.0, 10, {}},
        ParseCase{"&H7FFFFFFF", S, 2147483648.0, 10, {}},
        ParseCase{"&HFFFF8000", I, -32768, 10, {}},
        ParseCase{"&H00000000000000FF", D, 255, 18, {}},
        ParseCase{"&37777777777", D, -1, 12, {}}, ParseCase{"  &H378  ", I, 888, 9, {}}),
    textAndKind<ParseCase>);

// A type character directly after the number is taken in and adds a check of its own, but the
// result keeps the kind asked for: 2.5# as Int16 is still rounded to 2. With % a based number is
// read as 16 bits, so &O177777% is -1. With @ the limits are those of a 64-bit count of
// ten-thousandths, which reaches one step further below zero: .5808 is accepted only with a minus
// sign.
INSTANTIATE_TEST_SUITE_P(
    TypeCharacter, ParseNumber,
    ::testing::Values(
        ParseCase{"5%", D, 5, 2, {}}, ParseCase{"5#", D, 5, 2, {}},
        ParseCase{"5.5!", D, 5.5, 4, {}}, ParseCase{"1E2#", D, 100, 4, {}},
        ParseCase{"-32768%", D, -32768, 7, {}}, ParseCase{"32767%", I, 32767, 6, {}},
        ParseCase{"&HFFFF%", D, -1, 7, {}}, ParseCase{"&O177777%", D, -1, 9, {}},
        ParseCase{"2147483647&", D, 2147483647, 11, {}},
        ParseCase{"-2147483648&", D, -2147483648.0, 12, {}},
        ParseCase{"&HFFFFFFFF&", D, -1, 11, {}}, ParseCase{"1.2345@", D, 1.2345, 7, {}},
        ParseCase{"&HFFFFFFFF@", D, -1, 11, {}},
        ParseCase{"922337203685477.5807@", D, 922337203685477.5807, 21, {}},
        ParseCase{"-922337203685477.5808@", D, -922337203685477.5808, 22, {}},
        ParseCase{"5% ", D, 5, 3, {}}, ParseCase{"5%x", D, 5, 2, 'x'},
        ParseCase{"5%%", D, 5, 2, '%'},
        // Only directly after the number.
        ParseCase{"5 %", D, 5, 2, '%'}, ParseCase{"%", D, 0, 0, '%'},
        // The type character does not change the kind.
        ParseCase{"2.5#", I, 2, 4, {}}, ParseCase{"0.1#", S, static_cast<double>(0.1f), 4, {}}),
    textAndKind<ParseCase>);

struct ErrorCase {
  std::string text;
  NumberKind kind;
  std::string message;
};

std::ostream& operator<<(std::ostream& out, const ErrorCase& c) {
  return out << '"' << c.text << "\" kind " << static_cast<int>(c.kind);
}

class ParseNumberError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ParseNumberError, Raises) {
  const ErrorCase& c = GetParam();
  // A try block instead of EXPECT_THROW, because the message is compared as well as the type. An
  // exception of another type is not caught here, and gtest reports it as a failure.
  try {
    parseNumber(c.text, c.kind);
    ADD_FAILURE() << "no error";
  } catch (const ProgramError& e) {
    EXPECT_EQ(e.what(), c.message);
  }
}

// These rows lie just past limits that the value tables accept: 1.7976931348623157D308 is DBL_MAX,
// but with 159 as its last digits it would round beyond it. &HFFFF7FFF is -32769 as a signed
// 32-bit value, one too low for Int16.
INSTANTIATE_TEST_SUITE_P(
    Overflow, ParseNumberError,
    ::testing::Values(
        ErrorCase{"1D309", D, "Overflow"}, ErrorCase{"-1D309", D, "Overflow"},
        ErrorCase{"1.7976931348623159D308", D, "Overflow"},
        ErrorCase{"1E99999999999999999999", D, "Overflow"},
        ErrorCase{"1" + k400Zeros, D, "Overflow"}, ErrorCase{"1E39", S, "Overflow"},
        ErrorCase{"3.4028236E38", S, "Overflow"}, ErrorCase{"-1E39", S, "Overflow"},
        ErrorCase{"40000", I, "Overflow"}, ErrorCase{"32768", I, "Overflow"},
        ErrorCase{"-32769", I, "Overflow"}, ErrorCase{"32767.5", I, "Overflow"},
        ErrorCase{"-32768.6", I, "Overflow"}, ErrorCase{"1D309", I, "Overflow"},
        ErrorCase{"&H10000", I, "Overflow"}, ErrorCase{"&HFFFF7FFF", I, "Overflow"},
        ErrorCase{"&H100000000", D, "Overflow"},
        ErrorCase{"&O40000000000", D, "Overflow"}),
    textAndKind<ErrorCase>);

// The spelling counts, not just the value: 5.% fails for its point, 1E2% for its exponent and
// 1.00000@ for its fifth decimal. 40000% read as Int16 gives this error, whereas 40000 alone gives
// Overflow.
INSTANTIATE_TEST_SUITE_P(
    TypeMismatch, ParseNumberError,
    ::testing::Values(
        ErrorCase{"5.5%", D, "Type mismatch"}, ErrorCase{"5.%", D, "Type mismatch"},
        ErrorCase{"1E2%", D, "Type mismatch"}, ErrorCase{"12E%", D, "Type mismatch"},
        ErrorCase{"32768%", D, "Type mismatch"}, ErrorCase{"-32769%", D, "Type mismatch"},
        ErrorCase{"40000%", I, "Type mismatch"}, ErrorCase{"&H10000%", D, "Type mismatch"},
        ErrorCase{"2147483648&", D, "Type mismatch"}, ErrorCase{"5.5&", D, "Type mismatch"},
        ErrorCase{"1.23456@", D, "Type mismatch"}, ErrorCase{"1.00000@", D, "Type mismatch"},
        ErrorCase{"1E2@", D, "Type mismatch"},
        ErrorCase{"922337203685477.5808@", D, "Type mismatch"},
        ErrorCase{"10000000000000000000@", D, "Type mismatch"},
        // The type character is checked before the value is converted.
        ErrorCase{"1D400%", D, "Type mismatch"}),
    textAndKind<ErrorCase>);

}  // namespace
}  // namespace vextral
