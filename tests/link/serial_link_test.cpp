/*
 * Checks how SerialLink turns line states and numbers into port bytes. A byte is the sum of the
 * four line values, and a bit takes three writes: data with the clock low, clock high, clock low
 * again. The shift functions take one digit at a time from the top, send it and keep the remainder
 * in the caller's variable, which is why the tests look at both the bytes and what is left in the
 * value. The recording port also keeps addresses and times, so address changes and write spacing
 * can be checked without hardware.
 */
#include "link/serial_link.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "common/program_error.h"
#include "common/settings.h"
#include "support/case_name.h"
#include "support/line_bytes.h"
#include "support/recording_port.h"

namespace vextral {
namespace {

using test::bitBytes;
using test::RecordingPort;
using test::sampledValue;

// The expected passes follow from a limit of about 39100 × t: 0.0001 gives 3.91 and so 3 passes.
struct DelayCase {
  float t;
  int passes;
};

class SpinDelayTest : public ::testing::TestWithParam<DelayCase> {};

TEST_P(SpinDelayTest, MakesFloorOfLimitPassesButAtLeastOne) {
  EXPECT_EQ(spinDelay(GetParam().t), GetParam().passes);
}

// Zero, a negative length and NaN still make one pass, so a bad length neither skips the delay nor
// loops without end.
INSTANTIATE_TEST_SUITE_P(Lengths, SpinDelayTest,
                         ::testing::Values(DelayCase{0.001f, 39},  // limit 39.100002
                                           DelayCase{0.01f, 391}, DelayCase{0.0001f, 3},
                                           DelayCase{0.00005f, 1},  // limit 1.955, below 2
                                           DelayCase{0.0f, 1}, DelayCase{-1.0f, 1},
                                           DelayCase{std::numeric_limits<float>::quiet_NaN(), 1}),
    [](const auto& info) { return "Length" + test::numberName(info.param.t); });

// The link is declared last because it is built from the port and the settings. It sees later
// changes to settings, which the address test relies on.
class SerialLinkTest : public ::testing::Test {
 protected:
  Settings settings{.f = 10, .fi = 9, .fref = 100, .att = 0, .lptAddr = 888};
  RecordingPort port;
  SerialLink link{port, settings};
};

TEST_F(SerialLinkTest, PortWriteSendsTheFourLinesAsOneByteToLptAddr) {
  // The lines add up to the byte: 2 + 4 + 8 + 16 = 30, then 2 + 16 = 18. Fields left out of the
  // braces are 0, so an empty drive lowers all four lines.
  link.drive({.cs = 2, .ioReset = 4, .sclk = 8, .sdio = 16});
  link.drive({.cs = 2, .ioReset = 0, .sclk = 0, .sdio = 16});
  link.drive({});
  EXPECT_EQ(port.bytes, (std::vector<std::uint8_t>{30, 18, 0}));
  EXPECT_EQ(port.addresses, (std::vector<std::int16_t>{888, 888, 888}));
}

TEST_F(SerialLinkTest, NewAddressTakesEffectAtTheNextWriteUnchanged) {
  link.drive({});
  settings.lptAddr = -1;
  link.drive({});
  settings.lptAddr = 956;
  link.drive({});
  EXPECT_EQ(port.addresses, (std::vector<std::int16_t>{888, -1, 956}));
}

// Ten pulses make 20 writes, two each. Only the lower bound is checked, so a slow or busy machine
// cannot fail the test.
TEST_F(SerialLinkTest, EveryWriteWaitsTheMinimumIntervalAheadOfIt) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 10; ++i) link.ioResetPulse();
  const std::chrono::nanoseconds floor(SerialLink::kMinWriteIntervalNs);
  ASSERT_EQ(port.times.size(), 20u);
  EXPECT_GE(port.times.front() - start, floor);
  for (std::size_t i = 1; i < port.times.size(); ++i) {
    EXPECT_GE(port.times[i] - port.times[i - 1], floor) << "write " << i;
  }
}

TEST_F(SerialLinkTest, IoResetPulseRaisesAndDropsOnlyTheResetLine) {
  link.drive({.sdio = 16});
  link.ioResetPulse();
  EXPECT_EQ(port.bytes, (std::vector<std::uint8_t>{16, 20, 16}));
  EXPECT_EQ(link.lines().ioReset, 0);
  EXPECT_EQ(link.lines().sdio, 16);
  EXPECT_EQ(link.lines().cs, 0);
}

// A 0 bit goes out as 0, 8, 0 and a 1 bit as 16, 24, 16. The value 5 in 8 bits is 00000101, so the
// sixth and eighth groups carry the data line. The value ends at 0 because each digit's share is
// taken off as it is sent.
TEST_F(SerialLinkTest, ShiftOutSendsMsbFirstThreeWritesPerBit) {
  std::int32_t value = 5;
  link.shiftOut(8, value);
  const std::vector<std::uint8_t> expected = {0, 8, 0, 0, 8, 0, 0,  8,  0,  0, 8, 0,
                                              0, 8, 0, 16, 24, 16, 0, 8, 0, 16, 24, 16};
  EXPECT_EQ(port.bytes, expected);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(link.lines().sdio, 16) << "the last data bit is left on the line";
  EXPECT_EQ(link.lines().sclk, 0);
}

TEST_F(SerialLinkTest, ShiftOutHoldsChipSelectAndResetOnEveryByte) {
  link.drive({.cs = 2, .ioReset = 4});
  // Drops the byte written by the set-up drive, so that the comparison covers the shifted bits
  // alone.
  port.bytes.clear();
  std::int32_t value = 0b101;
  link.shiftOut(3, value);
  // The 6 is chip select 2 plus reset 4, which must stay in all nine bytes.
  EXPECT_EQ(port.bytes, bitBytes(0b101, 3, 6));
  EXPECT_EQ(link.lines().cs, 2);
  EXPECT_EQ(link.lines().ioReset, 4);
}

TEST_F(SerialLinkTest, NoBitsSendsNothingAndKeepsTheValue) {
  for (std::int16_t bits : {0, -1, -32768}) {
    std::int32_t value = 1234;
    double wide = 56.5;
    link.shiftOut(bits, value);
    link.shiftOutWide(bits, wide);
    EXPECT_EQ(value, 1234);
    EXPECT_EQ(wide, 56.5);
  }
  EXPECT_TRUE(port.bytes.empty());
}

// The value is 2^48 × 10 / 100, the tuning word for f = 10 and fref = 100. Its integer part goes
// out and about 0.6 stays behind. The comparison can be exact because taking off powers of two
// loses nothing here.
TEST_F(SerialLinkTest, ShiftOutWideSendsTheFloorAndLeavesTheFraction) {
  const double original = 28147497671065.6;
  double value = original;
  link.shiftOutWide(48, value);
  EXPECT_EQ(port.bytes, bitBytes(0x199999999999, 48));
  EXPECT_EQ(value, original - std::floor(original));
  EXPECT_GT(value, 0.5);
}

struct RangeCase {
  const char* name;
  std::int16_t bits;
  double value;
  std::uint64_t sent;
};

class OutOfRangeTest : public SerialLinkTest, public ::testing::WithParamInterface<RangeCase> {};

// The data line is high only for a digit of exactly 1: a first digit of 2 or
// more, or a negative one, goes out as 0 and the rest is the remainder.
TEST_P(OutOfRangeTest, SendsWhatTheDigitRuleGives) {
  const RangeCase& c = GetParam();
  double wide = c.value;
  link.shiftOutWide(c.bits, wide);
  EXPECT_EQ(port.bytes, bitBytes(c.sent, c.bits));

  // The 32-bit form can be compared only where the value is whole and fits its variable, so the
  // cases near 2^48 run in the double form alone.
  if (c.value == std::floor(c.value) && std::fabs(c.value) < 2147483648.0) {
    RecordingPort narrowPort;
    SerialLink narrow(narrowPort, settings);
    auto value = static_cast<std::int32_t>(c.value);
    narrow.shiftOut(c.bits, value);
    EXPECT_EQ(narrowPort.bytes, port.bytes) << "32-bit and double forms agree";
    EXPECT_EQ(value, 0);
  }
}

const double k2p48 = std::ldexp(1.0, 48);

// Each digit is the floor of the value over the bit weight. For 300 in 8 bits the first digit is
// floor(300 / 128) = 2, sent as 0, and the remainder 44 is 0x2C. For -5 in 16 bits it is -1, sent
// as 0, and the remainder -5 + 32768 = 32763 is 0x7FFB.
INSTANTIATE_TEST_SUITE_P(
    Values, OutOfRangeTest,
    ::testing::Values(RangeCase{"InRange", 8, 5, 5}, RangeCase{"AboveRange8Bits", 8, 300, 0x2C},
                      RangeCase{"MinusOne32Bits", 32, -1, 0x7FFFFFFF},
                      RangeCase{"MinusFive16Bits", 16, -5, 0x7FFB},
                      RangeCase{"TwoToThe48", 48, k2p48, 0},
                      RangeCase{"OneAndAHalfTimes2To48", 48, 1.5 * k2p48, 0},
                      RangeCase{"OneAndAQuarterTimes2To48", 48, 1.25 * k2p48, 0x400000000000},
                      RangeCase{"MinusATenthOf2To48", 48, -0.1 * k2p48, 0x666666666666},
                      RangeCase{"LargestFirstDigit8Bits", 8, 4194303, 0x7F},  // 2^22 - 1: digit 32767
                      RangeCase{"SmallestFirstDigit8Bits", 8, -4194304, 0}),  // -2^22: digit -32768
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerialLinkTest, MinusOneIn32BitsIsAZeroThen31Ones) {
  std::int32_t value = -1;
  link.shiftOut(32, value);
  ASSERT_EQ(port.bytes.size(), 96u);
  EXPECT_EQ(port.bytes[0], 0);
  EXPECT_EQ(sampledValue(port.bytes), 0x7FFFFFFFu);
}

struct OverflowCase {
  const char* name;
  std::int16_t bits;
  double value;
};

class DigitOverflowTest : public SerialLinkTest, public ::testing::WithParamInterface<OverflowCase> {};

// The data line is raised beforehand so that a change made before the error would show. The digit
// must be checked before the port is touched, or half a bit would be left on the lines.
TEST_P(DigitOverflowTest, RaisesOverflowBeforeTheBitAndLeavesTheLines) {
  link.drive({.cs = 0, .ioReset = 0, .sclk = 0, .sdio = 16});
  port.bytes.clear();
  double value = GetParam().value;
  try {
    link.shiftOutWide(GetParam().bits, value);
    FAIL() << "no error";
  } catch (const ProgramError& error) {
    EXPECT_EQ(std::string(error.what()), "Overflow");
  }
  EXPECT_TRUE(port.bytes.empty());
  EXPECT_EQ(link.lines().sdio, 16);
  EXPECT_EQ(link.lines().sclk, 0);
}

// In 8 bits the first weight is 128, so 4194304 gives digit 32768 and -4194305 gives -32769, each
// one step outside 16 bits. Near -2^62 doubles are 1024 apart, so that case is the next double
// below the limit. With 1100 bits the first weight, 2^1099, is itself not a finite double.
INSTANTIATE_TEST_SUITE_P(
    Values, DigitOverflowTest,
    ::testing::Values(OverflowCase{"TwoToThe22In8Bits", 8, 4194304},        // 2^(8+14)
                      OverflowCase{"BelowMinusTwoToThe22In8Bits", 8, -4194305},
                      OverflowCase{"TwoToThe62In48Bits", 48, std::ldexp(1.0, 62)},
                      OverflowCase{"MinusTwoToThe62AndMoreIn48Bits", 48, -std::ldexp(1.0, 62) - 1024},
                      OverflowCase{"Infinity", 48, std::numeric_limits<double>::infinity()},
                      OverflowCase{"NotANumber", 48, std::numeric_limits<double>::quiet_NaN()},
                      OverflowCase{"BitWeightBeyondDoubles", 1100, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerialLinkTest, RemainderBeyondThe32BitVariableIsAnOverflow) {
  // With 32 bits the same value leaves 2^31 - 1, the largest the variable can hold, and is sent.
  // The empty port shows that the remainder is checked before the first write.
  std::int32_t value = -1;  // first of 40 digits is -1: the remainder would be 2^39 - 1
  EXPECT_THROW(link.shiftOut(40, value), ProgramError);
  EXPECT_TRUE(port.bytes.empty());
}

TEST_F(SerialLinkTest, EndBurstReachesThePort) {
  link.endBurst();
  EXPECT_EQ(port.endedBursts, 1);
}

}  // namespace
}  // namespace vextral
