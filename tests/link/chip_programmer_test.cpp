/*
 * Runs ChipProgrammer against a recording port and checks the bytes of a burst, the registers they
 * decode to, the points where display hooks fire, and what remains when a burst is abandoned. A
 * test changes settings or output state in the fixture, calls updateChip, then compares the
 * recorded bytes directly or replays them into a SimulatedChip. Bytes and hooks accumulate over a
 * whole test, so a second burst is judged together with the first. The parameterized suites vary
 * the tuning word, the second multiplier, and the faults that stop a burst.
 */
#include "link/chip_programmer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/program_error.h"
#include "common/settings.h"
#include "support/line_bytes.h"
#include "support/recording_burst_observer.h"
#include "support/recording_port.h"
#include "link/serial_link.h"
#include "link/simulated_chip.h"

namespace vextral {
namespace {

using test::appendBits;
using test::RecordingBurstObserver;
using test::RecordingPort;
using Hook = RecordingBurstObserver::Hook;

// Port writes, three per serial bit: 3 for select and reset, 120 for each of the two 32-bit
// registers with its address, 168 for the 48-bit word, 72 for each 16-bit multiplier, 1 to
// deselect. 3 + 240 + 168 + 144 + 1 = 556.
constexpr std::size_t kLevelControlWrites = 556;
// The same burst without the two multiplier registers: 556 - 144 = 412.
constexpr std::size_t kInverseSincWrites = 412;

// Members are initialized in declaration order, and link, display and programmer are built from
// earlier ones, so state, settings and port must stay ahead of them.
class ChipProgrammerTest : public ::testing::Test {
 protected:
  // These defaults give f / fref = 0.1, which truncates to the 48-bit word 0x199999999999, and 0
  // dB, which is multiplier 4095 (0x0FFF).
  ProgramState state{.settings = {.f = 10, .fi = 9, .fref = 100, .att = 0, .lptAddr = 888}, .fstep = 0, .output = {}};
  Settings& settings = state.settings;
  RecordingPort port;
  SerialLink link{port, settings};
  // The lambda gives the observer the number of bytes sent so far, so that a hook's place in the
  // burst can be checked as a write count.
  RecordingBurstObserver display{[this] { return port.bytes.size(); }};
  ChipProgrammer programmer{link, state, display};

  // The chip as it stands after every byte sent so far.
  SimulatedChip decoded() const {
    // Replaying from the first byte makes the write and burst counters cover the whole test,
    // abandoned bursts included.
    SimulatedChip chip;
    for (std::uint8_t byte : port.bytes) chip.write(byte);
    return chip;
  }

  // Returns an empty string when the burst finishes without a fault. An exception of another type
  // is not caught here and fails the test.
  std::string faultOfBurst() {
    try {
      programmer.updateChip();
    } catch (const ProgramError& error) {
      return error.what();
    }
    return "";
  }
};

// One register write as it goes on the lines while chip select is low.
void appendRegister(std::vector<std::uint8_t>& out, int address, std::uint64_t value, int bits) {
  appendBits(out, address, 8);
  appendBits(out, value, bits);
}

TEST_F(ChipProgrammerTest, LevelControlBurstIsByteExact) {
  programmer.updateChip();

  std::vector<std::uint8_t> expected = {0, 4, 0};  // chip select low, I/O reset pulse
  appendRegister(expected, 5, 0x00400000, 32);
  appendRegister(expected, 7, 0x00200161, 32);
  appendRegister(expected, 2, 0x199999999999, 48);
  appendRegister(expected, 8, 0x0FFF, 16);
  appendRegister(expected, 9, 0x0FFF, 16);
  expected.push_back(2 | 16);  // chip select high; the last data bit stays
  EXPECT_EQ(port.bytes, expected);
  EXPECT_EQ(port.bytes.size(), kLevelControlWrites);
  EXPECT_EQ(port.endedBursts, 1);
  EXPECT_EQ(link.lines().cs, 2);
}

TEST_F(ChipProgrammerTest, LevelControlBurstDecodesOnTheChip) {
  programmer.updateChip();
  const SimulatedChip chip = decoded();
  EXPECT_EQ(chip.registerValue(5), 0x00400000u);
  EXPECT_EQ(chip.registerValue(7), 0x00200161u);
  EXPECT_EQ(chip.registerValue(2), 0x199999999999u);
  EXPECT_EQ(chip.registerValue(8), 0x0FFFu);
  EXPECT_EQ(chip.registerValue(9), 0x0FFFu);
  EXPECT_EQ(chip.bursts(), 1);
}

TEST_F(ChipProgrammerTest, HooksComeAtTheirPointsInTheBurst) {
  programmer.updateChip();
  ASSERT_EQ(display.hooks(), (std::vector<Hook>{Hook::burstStart, Hook::receiverFrequencies,
                                                 Hook::effectiveAtt, Hook::effectiveAtt}));
  EXPECT_EQ(display.calls[0].first, 10);
  EXPECT_EQ(display.calls[0].writesBefore, 0u);
  // f = 10 and fi = 9 give the pair 19 and 1, their sum and difference.
  EXPECT_EQ(display.calls[1].first, 19);
  EXPECT_EQ(display.calls[1].second, 1);
  // After reset and the update clock and control registers.
  EXPECT_EQ(display.calls[1].writesBefore, 3u + 120 + 120);
  // Each multiplier is reported once its instruction byte is out, before its bits.
  EXPECT_EQ(display.calls[2].writesBefore, 3u + 120 + 120 + 168 + 24);
  // The first multiplier's hook comes after 435 writes and this one after 507. The 72 between are
  // the first's 48 value writes and the second's 24 address writes.
  EXPECT_EQ(display.calls[3].writesBefore, 3u + 120 + 120 + 168 + 72 + 24);
}

TEST_F(ChipProgrammerTest, ZeroDecibelsReportsANegativeZero) {
  programmer.updateChip();
  EXPECT_EQ(display.calls[3].first, 0);
  // -0.0 compares equal to 0, so the check above passes for either zero and the sign bit has to be
  // tested separately.
  EXPECT_TRUE(std::signbit(display.calls[3].first));
}

TEST_F(ChipProgrammerTest, InverseSincBurstSkipsTheMultipliers) {
  state.output.toggleSinc();
  programmer.updateChip();

  std::vector<std::uint8_t> expected = {0, 4, 0};
  appendRegister(expected, 5, 0x00400000, 32);
  appendRegister(expected, 7, 0x00200101, 32);
  appendRegister(expected, 2, 0x199999999999, 48);
  // 0x199999999999 ends in a one, so the data line is still high here too.
  expected.push_back(2 | 16);
  EXPECT_EQ(port.bytes, expected);
  EXPECT_EQ(port.bytes.size(), kInverseSincWrites);

  const SimulatedChip chip = decoded();
  EXPECT_EQ(chip.registerValue(7), 0x00200101u);
  EXPECT_EQ(chip.registerValue(2), 0x199999999999u);
  // The write count tells a register that was left alone from one that was written with 0.
  EXPECT_EQ(chip.registerWrites(8), 0);
  EXPECT_EQ(chip.registerWrites(9), 0);
  // The output stage is the screen's to show; the burst reports only what it computes.
  EXPECT_EQ(display.hooks(), (std::vector<Hook>{Hook::burstStart, Hook::receiverFrequencies}));
}

TEST_F(ChipProgrammerTest, ToggleTwiceReturnsToLevelControl) {
  state.output.toggleSinc();
  EXPECT_EQ(state.output.sincOn, 1);
  EXPECT_EQ(state.output.controlWord.value(), 0x00200101);
  state.output.toggleSinc();
  EXPECT_EQ(state.output.sincOn, 0);
  EXPECT_TRUE(display.calls.empty()) << "a toggle changes the state; no burst reports it";

  programmer.updateChip();
  const SimulatedChip chip = decoded();
  EXPECT_EQ(chip.registerValue(7), 0x00200161u);
  EXPECT_EQ(chip.registerWrites(9), 1);
  EXPECT_EQ(display.calls.back().hook, Hook::effectiveAtt);
}

// Zeroing both bit fields first shows that reset rebuilds the whole control word and does not
// merely undo the toggle.
TEST_F(ChipProgrammerTest, ResetOutputStageReturnsToLevelControl) {
  state.output.toggleSinc();
  state.output.controlWord.pllBits = 0;
  state.output.controlWord.modeBits = 0;
  state.output.reset();
  EXPECT_EQ(state.output.sincOn, 0);
  EXPECT_EQ(state.output.controlWord.value(), 0x00200161);
}

// Deselecting leaves the data line as it was, so the second burst opens with 16 where the first
// opened with 0. The bytes of a burst therefore depend on the one before it.
TEST_F(ChipProgrammerTest, NextBurstStartsWithTheStaleDataBit) {
  programmer.updateChip();
  programmer.updateChip();
  ASSERT_EQ(port.bytes.size(), 2 * kLevelControlWrites);
  EXPECT_EQ(port.bytes[kLevelControlWrites - 1], 18);  // multiplier 4095 ends in a one
  EXPECT_EQ(port.bytes[kLevelControlWrites], 16);      // chip select low, data still high
  EXPECT_EQ(decoded().bursts(), 2);
}

TEST_F(ChipProgrammerTest, ReceiverLowerFrequencyIsAMagnitude) {
  // |9 - 10| = 1, so swapping f and fi leaves both reported frequencies as they were.
  settings.f = 9;
  settings.fi = 10;
  programmer.updateChip();
  EXPECT_EQ(display.calls[1].first, 19);
  EXPECT_EQ(display.calls[1].second, 1);
}

struct TuningCase {
  const char* name;
  double f;
  double fref;
  std::uint64_t word;
};

// Takes WithParamInterface and not TestWithParam, which would bring in a second ::testing::Test
// base beside the fixture's.
class TuningWordTest : public ChipProgrammerTest, public ::testing::WithParamInterface<TuningCase> {};

TEST_P(TuningWordTest, ChipReceivesTheTruncatedWord) {
  settings.f = GetParam().f;
  settings.fref = GetParam().fref;
  state.output.toggleSinc();  // the shorter burst: the multipliers do not matter here
  programmer.updateChip();
  EXPECT_EQ(decoded().registerValue(2), GetParam().word);
}

// The word is f / fref scaled to 48 bits and cut off. Whole parts drop out: 100/100 gives 0 and
// 125/100 leaves a quarter, 0x400000000000. A ratio of -0.1 comes out as 0.4 of the range, not as
// 0.9. At 16383.999 the doubled ratio is 32767.998: its integer part still fits a signed 16-bit
// digit, and .998 fills the lower 47 bits.
INSTANTIATE_TEST_SUITE_P(Words, TuningWordTest,
                         ::testing::Values(TuningCase{"OneThird", 1, 3, 0x555555555555},
                                           TuningCase{"Half", 50, 100, 0x800000000000},
                                           TuningCase{"Zero", 0, 100, 0},
                                           TuningCase{"AtReference", 100, 100, 0},
                                           TuningCase{"AboveReference", 125, 100, 0x400000000000},
                                           TuningCase{"Negative", -10, 100, 0x666666666666},
                                           // First digit 32767: sent as 0, then the remainder.
                                           TuningCase{"JustBelowTheOverflow", 16383.999, 1,
                                                      0x7FBE76C8B400}),
                         [](const auto& info) { return std::string(info.param.name); });

struct AttCase {
  const char* name;
  float att;
  std::uint64_t multiplier;
  double reported;  // NAN: the maximum is reported instead
};

class OskMultiplierTest : public ChipProgrammerTest, public ::testing::WithParamInterface<AttCase> {};

TEST_P(OskMultiplierTest, ChipGetsTheFlooredMultiplierAndTheEffectiveAttIsReported) {
  settings.att = GetParam().att;
  programmer.updateChip();
  const SimulatedChip chip = decoded();
  EXPECT_EQ(chip.registerValue(8), 0x0FFFu);
  EXPECT_EQ(chip.registerValue(9), GetParam().multiplier);

  const auto& last = display.calls.back();
  // NAN is unequal even to itself, so the marker needs isnan. A multiplier of 0 has no finite
  // attenuation, hence the separate hook.
  if (std::isnan(GetParam().reported)) {
    EXPECT_EQ(last.hook, Hook::attMax);
  } else {
    ASSERT_EQ(last.hook, Hook::effectiveAtt);
    // The table holds rounded values: multiplier 1 is 72.245 dB, listed as 72.2.
    EXPECT_NEAR(last.first, GetParam().reported, 0.05);
  }
}

// The multiplier is 4095 * 10^(-att/20), floored. 40 dB gives 40.95, so 40 is sent and 20 *
// log10(4095/40) = 40.2 is reported. 72.2 dB still gives 1.005, while 72.25 dB gives 0.999 and
// therefore 0. Negative values amplify: -18.0639 dB reaches 32767, the largest signed 16-bit
// number.
INSTANTIATE_TEST_SUITE_P(
    Attenuations, OskMultiplierTest,
    ::testing::Values(AttCase{"Tenth", 0.1f, 4048, 0.1}, AttCase{"One", 1, 3649, 1.0},
                      AttCase{"Six", 6, 2052, 6.0}, AttCase{"Twenty", 20, 409, 20.0},
                      AttCase{"Forty", 40, 40, 40.2}, AttCase{"Sixty", 60, 4, 60.2},
                      AttCase{"LastStep", 72.2f, 1, 72.2}, AttCase{"BeyondLastStep", 72.25f, 0, NAN},
                      // 10^(att/20) is far beyond the doubles here, and still no overflow.
                      AttCase{"TenThousand", 10000, 0, NAN}, AttCase{"JustBelowTheOverflow", 98641, 0, NAN},
                      AttCase{"NegativeFromTheFile", -6, 8170, -6.0},
                      AttCase{"MostNegative", -18.0639f, 32767, -18.06}),
    [](const auto& info) { return std::string(info.param.name); });

// Only register 9 follows att. Register 8 stays at 4095, so its hook reports 0 dB even when 30 dB
// is set.
TEST_F(ChipProgrammerTest, TheFirstMultiplierIsAlwaysFullScale) {
  settings.att = 30;
  programmer.updateChip();
  ASSERT_EQ(display.hooks().size(), 4u);
  EXPECT_EQ(display.calls[2].first, 0);  // I channel, 0 dB
  EXPECT_NEAR(display.calls[3].first, 30.0, 0.05);
}

struct FaultCase {
  const char* name;
  double f;
  double fref;
  float att;
  const char* message;
  std::size_t writes;  // sent before the fault
  std::size_t hooks;   // reported before the fault
};

class BurstFaultTest : public ChipProgrammerTest, public ::testing::WithParamInterface<FaultCase> {};

// The burst is abandoned where the fault arises: chip select stays low and
// the lines keep the last byte; the trace still hears that the burst ended.
TEST_P(BurstFaultTest, AbandonsTheBurstAtTheFault) {
  const FaultCase& c = GetParam();
  settings.f = c.f;
  settings.fref = c.fref;
  settings.att = c.att;
  EXPECT_EQ(faultOfBurst(), c.message);
  EXPECT_EQ(port.bytes.size(), c.writes);
  EXPECT_EQ(display.calls.size(), c.hooks);
  EXPECT_EQ(link.lines().cs, 0);
  EXPECT_EQ(port.bytes.back() & 2, 0);
  EXPECT_EQ(port.endedBursts, 1);
}

// 267 writes: the tuning register's address byte is out, but none of its 48 bits.
constexpr std::size_t kBeforeTuningBits = 3 + 120 + 120 + 24;
// 507 writes: the tuning bits, the whole first multiplier and the second one's address byte have
// followed.
constexpr std::size_t kBeforeQMultiplier = kBeforeTuningBits + 144 + 72 + 24;

// The doubled ratio must fit a signed 16-bit digit: 16384 gives 32768 and -16385 gives -32770. 0/0
// reads as Overflow, not as a division by zero. 1e300/1e300 would be 1, but an intermediate result
// leaves the range of a double first. -18.07 dB needs a multiplier near 32791. 10^(98642/20) is
// about 1.26e4932, past the 1.19e4932 limit of 80-bit floating point, while 98641 stays at
// 1.12e4932.
INSTANTIATE_TEST_SUITE_P(
    Faults, BurstFaultTest,
    ::testing::Values(FaultCase{"ZeroReference", 10, 0, 0, "Division by zero", kBeforeTuningBits, 2},
                      FaultCase{"ZeroOverZero", 0, 0, 0, "Overflow", kBeforeTuningBits, 2},
                      FaultCase{"WordTooLarge", 16384, 1, 0, "Overflow", kBeforeTuningBits, 2},
                      FaultCase{"WordTooNegative", -16385, 1, 0, "Overflow", kBeforeTuningBits, 2},
                      FaultCase{"ProductBeyondDoubles", 1e300, 1e300, 0, "Overflow", kBeforeTuningBits, 2},
                      FaultCase{"MultiplierTooLarge", 10, 100, -18.07f, "Overflow", kBeforeQMultiplier, 3},
                      FaultCase{"AttenuationBeyondArithmetic", 10, 100, 98642, "Overflow",
                                kBeforeQMultiplier, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The sum, 3.4e308, exceeds the largest double, about 1.8e308. The fault comes before register 2's
// address byte, hence 243 writes and not 267.
TEST_F(ChipProgrammerTest, ReceiverSumBeyondDoublesIsAnOverflow) {
  settings.f = 1.7e308;
  settings.fi = 1.7e308;
  EXPECT_EQ(faultOfBurst(), "Overflow");
  EXPECT_EQ(port.bytes.size(), 3u + 120 + 120);
}

TEST_F(ChipProgrammerTest, BurstAfterAnAbandonedOneProgramsTheChip) {
  settings.fref = 0;
  ASSERT_EQ(faultOfBurst(), "Division by zero");
  settings.fref = 3;
  settings.f = 1;
  programmer.updateChip();
  // The replay holds both bursts. The first left a lone address byte and never raised chip select,
  // so the I/O reset pulse that opens the second is what separates them. Without its effect the
  // new bits would be read as the rest of the old register. One write to register 2 and one
  // finished burst show that the remnant was dropped.
  const SimulatedChip chip = decoded();
  EXPECT_EQ(chip.registerValue(2), 0x555555555555u);
  EXPECT_EQ(chip.registerValue(9), 0x0FFFu);
  EXPECT_EQ(chip.registerWrites(2), 1);
  EXPECT_EQ(chip.bursts(), 1);
}

}  // namespace
}  // namespace vextral
