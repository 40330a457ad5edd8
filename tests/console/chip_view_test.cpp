/*
 * Checks the one-line text that tells what a burst left in the chip: tuning word, output
 * frequency, output stage, write count and times. The fixture sends real bursts through a link and
 * a burst monitor into a simulated chip; the monitor's callback turns each report into a line,
 * which the tests compare with the chip's own registers. Other tests fill in a report by hand, to
 * reach control words, lengths and times that a real burst would not give on demand.
 */
#include "console/chip_view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <cstdlib>
#include <ctime>
#include <string>

#include "common/program_error.h"
#include "common/settings.h"
#include "link/burst_monitor.h"
#include "link/chip_programmer.h"
#include "link/serial_link.h"
#include "link/simulated_chip.h"
#include "support/recording_burst_observer.h"

namespace vextral {
namespace {

using ::testing::HasSubstr;
using ::testing::EndsWith;
using ::testing::Not;

// fref is in MHz, hz the expected text in Hz with six decimals. In the first case 0x199999999999
// is 2^48 / 10 less 0.6, so at 100 MHz it falls about 0.2 µHz short of 10 MHz: rounding gives
// 10000000.000000 where cutting off would give 9999999.999999.
struct FrequencyCase {
  const char* name;
  std::uint64_t tuningWord;
  double fref;
  const char* hz;
};

// Expected values worked out with exact rational arithmetic, rounded to the
// nearest µHz.
const FrequencyCase kFrequencyCases[] = {
    {"TenthOfTheClockRoundsUpIntoTheWholeHz", 0x199999999999, 100, "10000000.000000"},
    {"HalfTheClock", 0x800000000000, 100, "50000000.000000"},
    {"AThirdOfThreeMHz", 0x555555555555, 3, "1000000.000000"},
    {"UnevenDigits", 0x123456789ABC, 100, "7111111.111111"},
    {"ClockWithAFraction", 0x0ABCDEF01234, 123.456789, "5178325.936927"},
    {"FractionalClockOfTheFrequencyEntry", 0x199999999999, 100.123456789, "10012345.678900"},
    {"OneStepOfAFastClock", 1, 300, "0.000001"},
    {"BelowHalfAMicrohertz", 3, 25, "0.000000"},
    {"FullWordJustUnderTheClock", 0xFFFFFFFFFFFF, 300, "299999999.999999"},
    {"ZeroWord", 0, 100, "0.000000"},
    {"NegativeClock", 0x400000000000, -100, "-25000000.000000"},
    {"KilohertzClock", 0x7FFFFFFFFFFF, 0.001, "500.000000"},
    {"ClockBeyondTheWordsReach", 0x199999999999, 1152921504606846976.0, "115292150460682240000000.000000"},
    {"ClockTooFineForExactDigits", 0x199999999999, 1e-30, "0.000000"},
    {"NegativeZeroClock", 0x199999999999, -0.0, "0.000000"},
};

std::ostream& operator<<(std::ostream& out, const FrequencyCase& c) { return out << c.name; }

class OutputFrequencyTest : public ::testing::TestWithParam<FrequencyCase> {};

TEST_P(OutputFrequencyTest, IsTheTuningWordTimesTheClockOver2To48ToTheMicrohertz) {
  // Compared as text, so the number of decimals counts, and so does the sign: a clock of -0.0 must
  // give no minus.
  EXPECT_EQ(outputFrequencyHz(GetParam().tuningWord, GetParam().fref), GetParam().hz);
}

INSTANTIATE_TEST_SUITE_P(Exact, OutputFrequencyTest, ::testing::ValuesIn(kFrequencyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A port that is the simulated chip.
class ChipPort final : public DataPort {
 public:
  // The address and the end of a burst are dropped, because the chip model is driven by the
  // written bytes alone.
  void setAddress(std::int16_t) override {}
  void write(std::uint8_t byte) override { chip.write(byte); }
  void endBurst() override {}
  SimulatedChip chip;
};

// The real burst of the program through the monitor, into the chip.
class ChipViewTest : public ::testing::Test {
 protected:
  // The line is made when a burst ends, with the f and fref that hold at that moment. A test
  // therefore changes the settings first and sends the burst after; a change alone leaves the old
  // line standing.
  ChipViewTest() {
    monitor.onBurstEnd([this](const BurstReport& report) {
      lastReport = report;
      line = chipViewLine(report, settings.f, settings.fref);
    });
  }

  const SimulatedChip& chip() const { return port.chip; }
  std::string hex12(std::uint64_t value) const {
    char text[16];
    std::snprintf(text, sizeof text, "%012llX", static_cast<unsigned long long>(value));
    return text;
  }

  // Members are built from top to bottom, and later ones are given earlier ones: settings refers
  // into state, the monitor takes the port, the link the monitor, the programmer the link. Moving
  // one above what it needs would hand over an object not yet built.
  ProgramState state{.settings = {.f = 10, .fi = 9, .fref = 100, .att = 6, .lptAddr = 888}, .fstep = 0, .output = {}};

  Settings& settings = state.settings;
  ChipPort port;
  BurstMonitor monitor{port};
  SerialLink link{monitor, settings};
  test::RecordingBurstObserver hooks;
  ChipProgrammer programmer{link, state, hooks};
  BurstReport lastReport;
  std::string line;
};

TEST_F(ChipViewTest, InLevelControlShowsTheChipsTuningWordMultipliersAndTheBurst) {
  programmer.updateChip();
  const std::uint64_t tuningWord = chip().registerValue(ChipProgrammer::kTuningWord1Address);
  EXPECT_EQ(lastReport.tuningWord, tuningWord);
  EXPECT_EQ(lastReport.controlWord, chip().registerValue(ChipProgrammer::kControlRegisterAddress));
  EXPECT_EQ(lastReport.portWrites, chip().portWrites());
  // The link paces every write: from the first to the last lie n - 1 intervals.
  EXPECT_GE(lastReport.duration,
            std::chrono::nanoseconds(SerialLink::kMinWriteIntervalNs * (chip().portWrites() - 1)));

  EXPECT_THAT(line, HasSubstr("FTW " + hex12(tuningWord) + " " + outputFrequencyHz(tuningWord, 100) + " Hz"));
  EXPECT_THAT(line, HasSubstr("level I" + std::to_string(chip().registerValue(ChipProgrammer::kOskIAddress)) + " Q" +
                              std::to_string(chip().registerValue(ChipProgrammer::kOskQAddress)) + "  "));
  EXPECT_THAT(line, HasSubstr("  556 wr "));
  EXPECT_THAT(line, Not(HasSubstr("inv.")));
  EXPECT_THAT(line, Not(HasSubstr("alias")));
  EXPECT_THAT(line, Not(HasSubstr("cut short")));
  EXPECT_LE(line.size(), 80u) << line;
  // The checks above compare the line with the chip and would pass if both held the same wrong
  // value, so two registers are pinned: 10 / 100 of 2^48 is 28147497671065.6, cut to
  // 0x199999999999.
  EXPECT_EQ(tuningWord, 0x199999999999u);
  EXPECT_EQ(chip().registerValue(ChipProgrammer::kOskQAddress), 2052u);
}

TEST_F(ChipViewTest, WithTheInverseSincShowsThatStageAloneAndTheShorterBurst) {
  programmer.updateChip();
  state.output.toggleSinc();
  settings.f = 1;
  settings.fref = 3;
  // The chip's count runs on from the first burst, so the second burst's length is the difference.
  const long long before = chip().portWrites();
  programmer.updateChip();
  const std::uint64_t tuningWord = chip().registerValue(ChipProgrammer::kTuningWord1Address);
  EXPECT_EQ(lastReport.controlWord, chip().registerValue(ChipProgrammer::kControlRegisterAddress));
  EXPECT_THAT(line, HasSubstr("FTW " + hex12(tuningWord) + " 1000000.000000 Hz  inv. sinc  "));
  EXPECT_THAT(line, HasSubstr("  " + std::to_string(chip().portWrites() - before) + " wr "));
  EXPECT_THAT(line, HasSubstr(" 412 wr "));
  EXPECT_THAT(line, Not(HasSubstr("level")));
}

struct AliasCase {
  const char* name;
  double f;
  double fref;
  bool aliases;
};

std::ostream& operator<<(std::ostream& out, const AliasCase& c) { return out << c.name; }

class AliasNoteTest : public ChipViewTest, public ::testing::WithParamInterface<AliasCase> {};

// The note depends on the typed f, and exactly half the clock is not marked: 50 of 100 has no
// note, 50.000001 has one. The word alone could not tell, since at f = fref the quotient 1 stands
// for 2^48, one more than 48 bits can hold.
TEST_P(AliasNoteTest, IsShownWhenTheTypedFrequencyLiesAboveHalfTheClock) {
  settings.f = GetParam().f;
  settings.fref = GetParam().fref;
  programmer.updateChip();
  EXPECT_EQ(line.find(" alias") != std::string::npos, GetParam().aliases) << line;
  EXPECT_LE(line.size(), 80u) << line;
  // The tuning word is the one the chip got, also where it wraps at fref.
  EXPECT_THAT(line, HasSubstr(hex12(chip().registerValue(ChipProgrammer::kTuningWord1Address))));
}

INSTANTIATE_TEST_SUITE_P(
    Nyquist, AliasNoteTest,
    ::testing::Values(AliasCase{"HalfTheClock", 50, 100, false}, AliasCase{"JustAboveHalf", 50.000001, 100, true},
                      AliasCase{"SixtyOfAHundred", 60, 100, true}, AliasCase{"AtTheClockTheWordWraps", 100, 100, true},
                      AliasCase{"HighClockHighFrequency", 299.999999, 300, true},
                      AliasCase{"LowFrequency", 7.0503, 100, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChipViewTest, ABurstAFaultCutOffSaysSoAndShowsTheWordTheChipStillHolds) {
  programmer.updateChip();
  // The first burst gave the chip a good word; the zero clock makes the second one throw. The line
  // is set only in the callback, so the checks below also show that a burst ended by an exception
  // is still reported.
  settings.fref = 0;
  EXPECT_THROW(programmer.updateChip(), ProgramError);
  EXPECT_FALSE(lastReport.completed);
  EXPECT_THAT(line, HasSubstr("FTW 199999999999 0.000000 Hz"));  // the old word, at the clock now typed
  EXPECT_THAT(line, HasSubstr("cut short"));
}

// The end time is printed in local time, so the zone is set to UTC for a fixed result: 45296 s is
// 12 h, 34 min and 56 s.
TEST(ChipViewLine, ShowsTheBurstsLengthAndLocalEndTime) {
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  BurstReport report;
  report.tuningWord = 0x199999999999;
  report.controlWord = 0x00200101;
  report.portWrites = 412;
  report.duration = std::chrono::microseconds(5678);
  report.endedAt = std::chrono::system_clock::from_time_t(45296);  // 12:34:56
  report.completed = true;
  EXPECT_EQ(chipViewLine(report, 10, 100), "FTW 199999999999 10000000.000000 Hz  inv. sinc  412 wr 5.7 ms  12:34:56");
}

// Across the cases, bit 0x20 of the control word brings the level into the line, and bit 0x40
// takes the inverse sinc out: 0x161 has both bits and shows only the level, 0x101 has neither and
// shows only inv. sinc, 0x121 shows both, and 0x141 leaves full scale.
struct StageCase {
  const char* name;
  std::uint32_t controlWord;
  const char* stage;
};

// Only the first two come from a correct program; the others show what a
// wrong control word would leave the chip doing.
std::ostream& operator<<(std::ostream& out, const StageCase& c) { return out << c.name; }

class OutputStageTest : public ::testing::TestWithParam<StageCase> {};

TEST_P(OutputStageTest, IsReadFromTheControlWordsOutputBits) {
  BurstReport report;
  report.controlWord = GetParam().controlWord;
  report.oskI = 4095;
  report.oskQ = 409;
  report.completed = true;
  EXPECT_THAT(chipViewLine(report, 10, 100), HasSubstr(std::string(" Hz  ") + GetParam().stage + "  0 wr"));
}

INSTANTIATE_TEST_SUITE_P(Bits, OutputStageTest,
                         ::testing::Values(StageCase{"LevelControl", 0x00200161, "level I4095 Q409"},
                                           StageCase{"InverseSinc", 0x00200101, "inv. sinc"},
                                           StageCase{"Both", 0x00200121, "inv. sinc level I4095 Q409"},
                                           StageCase{"Neither", 0x00200141, "full scale"}),
                         [](const auto& info) { return std::string(info.param.name); });

// In the roomy form this line would take about 87 columns. The tight form writes lvl for level,
// closes up 556 wr and 12.3 ms to 556wr and 12ms, and takes 78, so the six decimals of the
// frequency can stay.
TEST(ChipViewLine, TooLongALineForEightyColumnsIsWrittenMoreTightly) {
  BurstReport report;
  report.tuningWord = 0xFFFFFFFFFFFF;
  report.controlWord = 0x00200161;
  report.oskI = 4095;
  report.oskQ = 4095;
  report.portWrites = 556;
  report.duration = std::chrono::microseconds(12345);
  report.completed = true;
  const std::string line = chipViewLine(report, 299.999999, 300);
  EXPECT_LE(line.size(), 80u) << line;
  EXPECT_THAT(line, HasSubstr("FTW FFFFFFFFFFFF 299999999.999999 Hz alias lvl I4095 Q4095 556wr 12ms "));
}

// The longest lines a correct program makes (level control, an aliasing f,
// a burst cut short), and one for a clock beyond any real one: each fits
// 80 columns and ends with the burst's end time.
TEST(ChipViewLine, EveryLineFitsEightyColumnsWithTheEndTimeLast) {
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  struct Case {
    const char* name;
    double f;
    double fref;
    bool completed;
    const char* shows;
  };
  // With cut short added, even the tight line would take 87 columns, so the decimals of the
  // frequency go too, which makes exactly 80. They are cut, not rounded, or 299999999.999999 would
  // read 300000000. At a clock of 1e300 only the first digits are checked: 1 - 2^-48 starts with
  // fourteen nines.
  const Case cases[] = {
      {"Completed", 299.999999, 300, true, "FTW FFFFFFFFFFFF 299999999.999999 Hz alias lvl I4095 Q4095 "},
      {"CutShort", 299.999999, 300, false, "FTW FFFFFFFFFFFF 299999999 Hz alias lvl I4095 Q4095 267wr 3ms cut short "},
      {"HugeClock", 1e300, 1e300, false, "FTW FFFFFFFFFFFF 99999999999999"},
  };
  for (const Case& c : cases) {
    BurstReport report;
    report.tuningWord = 0xFFFFFFFFFFFF;
    report.controlWord = 0x00200161;
    report.oskI = 4095;
    report.oskQ = 4095;
    report.portWrites = c.completed ? 556 : 267;
    report.duration = std::chrono::microseconds(c.completed ? 12345 : 3210);
    report.endedAt = std::chrono::system_clock::from_time_t(72000);  // 20:00:00
    report.completed = c.completed;
    const std::string line = chipViewLine(report, c.f, c.fref);
    EXPECT_LE(line.size(), 80u) << c.name << ": " << line;
    EXPECT_THAT(line, HasSubstr(c.shows)) << c.name;
    EXPECT_THAT(line, EndsWith(" 20:00:00")) << c.name;
  }
}

}  // namespace
}  // namespace vextral
