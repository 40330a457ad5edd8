/*
 * Drives rigctld sessions against a recording panel and checks the exact reply bytes, the values
 * that reach the panel and how the work divides into turns. Input goes into a session as raw
 * bytes, complete lines are answered in order, and an accepted set is parked until its outcome is
 * reported, which is when its reply appears. The table-driven tests mostly run a whole exchange to
 * its end, while the parking, turn and line tests step through it to look at the states between.
 * The last tests call the state dump directly, without a session, to check how the frequency
 * mapping and the reference shape its receive range.
 */
#include "remote/rig_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "support/recording_rig_panel.h"
#include "support/session_turns.h"

namespace vextral {
namespace {

using test::answerAll;
using test::expectSetParked;
using test::RecordingRigPanel;

// The dump for a 300 MHz reference: the range ends at 150000000 Hz, which is half of it. It serves
// as the reply of a session on the default panel and as the direct result of rigDumpState, so that
// panel has to keep a 300 MHz reference for both uses to hold. Clients read the dump by position,
// so a line added or dropped here shifts the meaning of those after it.
const std::string kDump300 =
    "1\n2\n0\n"
    "0.000000 150000000.000000 0x1fff -1 -1 0x1 0x1\n"
    "0 0 0 0 0 0 0\n"
    "0 0 0 0 0 0 0\n"
    "0x1fff 1\n0 0\n"
    "0x1fff 2400\n0 0\n"
    "0\n0\n0\n0\n"
    "\n\n"
    "0x0\n0x0\n0x1002\n0x1002\n0x0\n0x0\n"
    "vfo_ops=0x0\nptt_type=0x0\ntargetable_vfo=0x0\nhas_set_vfo=1\nhas_get_vfo=1\n"
    "has_set_freq=1\nhas_get_freq=1\ndone\n";

struct ExchangeCase {
  // Becomes the last part of the GoogleTest name, so it may hold just letters, digits and
  // underscores and must be unique within its instantiation.
  const char* name;
  // Raw bytes, possibly several lines. A std::string can carry a NUL, but the case that sends one
  // has to pass the length 3: built from the pointer alone, "f\0\n" would stop after the f and the
  // session would never see a line end.
  std::string input;
  // The replies to the whole input, run together. A leading + asks for the extended form with a
  // line per part, while ; | or , puts that character between the parts and leaves one newline at
  // the end. The header gives the long command name and echoes the arguments as typed, even
  // refused ones: "+F abc" gives "set_freq: abc" and then "RPRT -1".
  std::string replies;
  std::vector<const char*> sets;  // the typed MHz each set gives, in order
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const ExchangeCase& c, std::ostream* os) { *os << c.name; }

class RigExchange : public testing::TestWithParam<ExchangeCase> {};

// Exact bytes for each command, plain and extended, as rigctld lays them out.
TEST_P(RigExchange, RepliesAndSets) {
  const ExchangeCase& c = GetParam();
  RecordingRigPanel panel;
  RigSession session(panel, RigFrequency::Output);
  // A set that is carried out ends its turn, so some cases take several turns before all is
  // answered. Comparing the full text also proves the order: "F 7050055\nf\n" must read back
  // 7050055, not the 7000000 the panel starts with.
  EXPECT_EQ(answerAll(panel, session, c.input), c.replies);
  std::vector<double> expected;
  // Parsing the decimal text gives the double nearest to the typed MHz value. The comparison below
  // is exact, so a session that scaled Hz to MHz with a rounding error in the last bit would fail.
  for (const char* mhz : c.sets) expected.push_back(std::strtod(mhz, nullptr));
  // An empty list is a check too: a refused command must leave the panel without a set, whatever
  // it replied.
  EXPECT_EQ(panel.sets, expected);
}

// A command takes its arguments from the line and the next one may follow, so "F 1000000 f m" is
// three commands. An unknown command drops the rest of its line, since its argument count is not
// known: "T 1" gives a single RPRT -11. Bad or missing values give -1 and the session goes on.
// Control bytes, bytes above 0x7e and overlong lines give -8 and end it. The limit is 1024 bytes
// without the line end, CR included in that end: f plus 1023 blanks passes, one more blank does
// not.
INSTANTIATE_TEST_SUITE_P(
    Cases, RigExchange,
    testing::Values(
        ExchangeCase{"GetFreq", "f\n", "7000000\n", {}},
        ExchangeCase{"GetFreqLong", "\\get_freq\n", "7000000\n", {}},
        ExchangeCase{"GetFreqExtended", "+f\n", "get_freq:\nFrequency: 7000000\nRPRT 0\n", {}},
        ExchangeCase{"GetFreqSemicolon", ";\\get_freq\n", "get_freq:;Frequency: 7000000;RPRT 0\n", {}},
        ExchangeCase{"GetFreqBar", "|f\n", "get_freq:|Frequency: 7000000|RPRT 0\n", {}},
        ExchangeCase{"GetFreqComma", ",f\n", "get_freq:,Frequency: 7000000,RPRT 0\n", {}},
        ExchangeCase{"SetFreq", "F 7050055\n", "RPRT 0\n", {"7.050055"}},
        ExchangeCase{"SetFreqLong", "\\set_freq 7050000.000000\n", "RPRT 0\n", {"7.05"}},
        ExchangeCase{"SetFreqExtended", "+F 14074000\n", "set_freq: 14074000\nRPRT 0\n", {"14.074"}},
        ExchangeCase{"SetFreqComma", ",F 1\n", "set_freq: 1,RPRT 0\n", {"0.000001"}},
        ExchangeCase{"SetThenRead", "F 7050055\nf\n", "RPRT 0\n7050055\n", {"7.050055"}},
        ExchangeCase{"SetNotANumber", "F abc\n", "RPRT -1\n", {}},
        ExchangeCase{"SetNotANumberExtended", "+F abc\n", "set_freq: abc\nRPRT -1\n", {}},
        ExchangeCase{"SetAboveHalfReference", "F 150000001\nf\n", "RPRT -1\n7000000\n", {}},
        ExchangeCase{"SetMissingValue", "F\n", "RPRT -1\n", {}},
        ExchangeCase{"SetMissingValueExtended", "+F\n", "set_freq:\nRPRT -1\n", {}},
        ExchangeCase{"GetMode", "m\n", "USB\n2400\n", {}},
        ExchangeCase{"GetModeExtended", "+\\get_mode\n", "get_mode:\nMode: USB\nPassband: 2400\nRPRT 0\n", {}},
        ExchangeCase{"SetModeIgnored", "M LSB 3000\nm\n", "RPRT 0\nUSB\n2400\n", {}},
        ExchangeCase{"SetModeExtended", ";M USB 2400\n", "set_mode: USB 2400;RPRT 0\n", {}},
        ExchangeCase{"SetModeMissingPassband", "M USB\n", "RPRT -1\n", {}},
        ExchangeCase{"CheckVfo", "\\chk_vfo\n", "0\n", {}},
        ExchangeCase{"CheckVfoExtended", "+\\chk_vfo\n", "chk_vfo:\nChkVFO: 0\nRPRT 0\n", {}},
        ExchangeCase{"LockMode", "\\get_lock_mode\n", "0\n", {}},
        ExchangeCase{"LockModeExtended", "|\\get_lock_mode\n", "get_lock_mode:|Locked: 0|RPRT 0\n", {}},
        ExchangeCase{"DumpState", "\\dump_state\n", kDump300, {}},
        ExchangeCase{"DumpStateExtended", "+\\dump_state\n", "dump_state:\n" + kDump300 + "RPRT 0\n", {}},
        ExchangeCase{"Unknown", "j\n", "RPRT -11\n", {}},
        ExchangeCase{"UnknownWithArguments", "T 1\nf\n", "RPRT -11\n7000000\n", {}},
        ExchangeCase{"UnknownLong", "\\set_func NB 1\n", "RPRT -11\n", {}},
        ExchangeCase{"UnknownExtended", "+\\get_ant\n", "get_ant:\nRPRT -11\n", {}},
        ExchangeCase{"SeveralInOneLine", "F 1000000 f m\n", "RPRT 0\n1000000\nUSB\n2400\n", {"1"}},
        ExchangeCase{"SeveralLinesInOnePacket", "f\n\\chk_vfo\nm\n", "7000000\n0\nUSB\n2400\n", {}},
        ExchangeCase{"CrLf", "F 7050000\r\nf\r\n", "RPRT 0\n7050000\n", {"7.05"}},
        ExchangeCase{"CrAlone", "f\rm\r", "7000000\nUSB\n2400\n", {}},
        ExchangeCase{"EmptyLinesNoReply", "\n\r\n  \n", "", {}},
        ExchangeCase{"Quit", "q\n", "RPRT 0\n", {}},
        ExchangeCase{"QuitExtended", "+q\n", "RPRT 0\n", {}},
        ExchangeCase{"QuitEndsTheLine", "f q f\nf\n", "7000000\nRPRT 0\n", {}},
        ExchangeCase{"QuitUpper", "F 1\nQ\nF 2\n", "RPRT 0\nRPRT 0\n", {"0.000001"}},
        ExchangeCase{"JunkAfterGoodLines", std::string("f\nm\n\x01\nf\n"), "7000000\nUSB\n2400\nRPRT -8\n", {}},
        ExchangeCase{"JunkNul", std::string("f\0\n", 3), "RPRT -8\n", {}},
        ExchangeCase{"JunkHighBit", "F 7050000\xe2\x80\x8b\n", "RPRT -8\n", {}},
        ExchangeCase{"JunkDelete", "f\x7f\n", "RPRT -8\n", {}},
        ExchangeCase{"TabIsABlank", "F\t7050000\n", "RPRT 0\n", {"7.05"}},
        ExchangeCase{"LongestLine", "f" + std::string(1023, ' ') + "\n", "7000000\n", {}},
        ExchangeCase{"LongestLineCrLf", "f" + std::string(1023, ' ') + "\r\n", "7000000\n", {}},
        ExchangeCase{"LineTooLong", "f" + std::string(1024, ' ') + "\nf\n", "RPRT -8\n", {}}),
    [](const testing::TestParamInfo<ExchangeCase>& info) { return std::string(info.param.name); });

// The reads that loggers and gpredict poll every cycle, and the VFO they name.
INSTANTIATE_TEST_SUITE_P(
    HarmlessReads, RigExchange,
    testing::Values(
        ExchangeCase{"GetVfo", "v\n", "VFOA\n", {}},
        ExchangeCase{"GetVfoExtended", "+v\n", "get_vfo:\nVFO: VFOA\nRPRT 0\n", {}},
        ExchangeCase{"SetVfoNames", "V VFOA\nV currVFO\nV Main\n", "RPRT 0\nRPRT 0\nRPRT 0\n", {}},
        ExchangeCase{"SetVfoOther", "V VFOB\n+V Sub\n", "RPRT -1\nset_vfo: Sub\nRPRT -1\n", {}},
        ExchangeCase{"SetVfoMissing", "V\n", "RPRT -1\n", {}},
        ExchangeCase{"Split", "s\n", "0\nVFOA\n", {}},
        ExchangeCase{"SplitExtended", ";s\n", "get_split_vfo:;Split: 0;TX VFO: VFOA;RPRT 0\n", {}},
        ExchangeCase{"Ptt", "t\n", "0\n", {}},
        ExchangeCase{"PttExtended", "+t\n", "get_ptt:\nPTT: 0\nRPRT 0\n", {}},
        ExchangeCase{"PowerStat", "\\get_powerstat\n", "1\n", {}},
        ExchangeCase{"PowerStatExtended", "+\\get_powerstat\n", "get_powerstat:\nPower Status: 1\nRPRT 0\n", {}},
        ExchangeCase{"VfoInfo", "\\get_vfo_info VFOA\n", "7000000\nUSB\n2400\n0\n0\n", {}},
        ExchangeCase{"VfoInfoExtended", "+\\get_vfo_info VFOA\n",
                     "get_vfo_info: VFOA\nFreq: 7000000\nMode: USB\nWidth: 2400\nSplit: 0\nSatMode: 0\nRPRT 0\n", {}},
        ExchangeCase{"VfoInfoOtherVfo", "\\get_vfo_info VFOB\n", "RPRT -1\n", {}},
        ExchangeCase{"VfoOption", "\\set_vfo_opt 1\nf VFOA\n+F VFOA 7050000\nm currVFO\n\\set_vfo_opt 0\nf\n",
                     "RPRT 0\n7000000\nset_freq: VFOA 7050000\nRPRT 0\nUSB\n2400\nRPRT 0\n7050000\n", {"7.05"}},
        ExchangeCase{"VfoOptionWithinALine", "\\set_vfo_opt 1 f VFOA\n", "RPRT 0\n7000000\n", {}},
        ExchangeCase{"VfoOptionOtherVfo", "\\set_vfo_opt 1\nF VFOB 7050000\nf Main\n", "RPRT 0\nRPRT -1\n7000000\n", {}},
        ExchangeCase{"VfoOptionMissingVfo", "\\set_vfo_opt 1\nf\n", "RPRT 0\nRPRT -1\n", {}},
        ExchangeCase{"VfoOptionBadValue", "\\set_vfo_opt 2\nf\n", "RPRT -1\n7000000\n", {}}),
    [](const testing::TestParamInfo<ExchangeCase>& info) { return std::string(info.param.name); });

struct LevelCase {
  const char* name;
  float att;  // before
  std::string input;
  std::string replies;
  // The dB values the panel receives, also when the client typed a power fraction.
  std::vector<float> sets;
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class RigLevel : public testing::TestWithParam<LevelCase> {};

// The attenuation as ATT in whole dB and as RFPOWER, the fraction of full
// output power it leaves.
TEST_P(RigLevel, ReadsAndSets) {
  const LevelCase& c = GetParam();
  RecordingRigPanel panel;
  // Set before the session runs, so that reads have a known value and a refused set can be shown
  // to leave it alone.
  panel.att = c.att;
  RigSession session(panel, RigFrequency::Output);
  EXPECT_EQ(answerAll(panel, session, c.input), c.replies);
  // Compared as exact floats: half power has to arrive as the float nearest to 3.0103 dB.
  EXPECT_EQ(panel.attenuationSets, c.sets);
}

// Power and attenuation convert as fraction = 10^(-dB/10): 10 dB reads as 0.100000, and setting
// 0.5 gives -10 * log10(0.5), about 3.0103 dB. The fraction must be above 0 and at most 1, as 0
// would need infinite attenuation, and nan is refused as well. ATT takes plain whole digits, so
// "1e1" is refused although it equals 10, while RFPOWER accepts "1e-1". A read of 6.5 dB gives 6,
// because halves round to the even number. An unknown level gives -1 when read but -11 when set.
INSTANTIATE_TEST_SUITE_P(
    Cases, RigLevel,
    testing::Values(
        LevelCase{"ReadAtt", 10.0f, "l ATT\n", "10\n", {}},
        LevelCase{"ReadAttExtended", 10.0f, "+l ATT\n", "get_level: ATT\n10\nRPRT 0\n", {}},
        LevelCase{"ReadAttRoundsHalfToEven", 6.5f, "l ATT\n", "6\n", {}},
        LevelCase{"ReadAttNeverMinusZero", -0.25f, "l ATT\n", "0\n", {}},
        LevelCase{"ReadPower", 10.0f, "l RFPOWER\n", "0.100000\n", {}},
        LevelCase{"ReadPowerFull", 0.0f, ";l RFPOWER\n", "get_level: RFPOWER;1.000000;RPRT 0\n", {}},
        LevelCase{"ReadOtherLevel", 0.0f, "l AF\n+l AF\n", "RPRT -1\nget_level: AF\nRPRT -1\n", {}},
        LevelCase{"SetAtt", 0.0f, "L ATT 20\nl ATT\n", "RPRT 0\n20\n", {20.0f}},
        LevelCase{"SetAttExtended", 0.0f, "+L ATT 20\n", "set_level: ATT 20\nRPRT 0\n", {20.0f}},
        LevelCase{"SetAttBeyondTheMultiplier", 0.0f, "L ATT 80\n", "RPRT 0\n", {80.0f}},
        LevelCase{"SetAttLarge", 0.0f, "L ATT 98640\n", "RPRT 0\n", {98640.0f}},
        LevelCase{"SetAttNegative", 6.0f, "L ATT -6\nl ATT\n", "RPRT -1\n6\n", {}},
        LevelCase{"SetAttNotWhole", 6.0f, "L ATT 10.5\nL ATT x\nL ATT 1e1\n", "RPRT -1\nRPRT -1\nRPRT -1\n", {}},
        LevelCase{"SetAttMissingValue", 6.0f, "L ATT\n", "RPRT -1\n", {}},
        LevelCase{"SetPowerHalf", 0.0f, "L RFPOWER 0.5\n", "RPRT 0\n", {3.01029995f}},
        LevelCase{"SetPowerFull", 6.0f, "L RFPOWER 1\nl ATT\n", "RPRT 0\n0\n", {0.0f}},
        LevelCase{"SetPowerTenth", 0.0f, "L RFPOWER 1e-1\nl RFPOWER\n", "RPRT 0\n0.100000\n", {10.0f}},
        LevelCase{"SetPowerOutOfRange", 6.0f, "L RFPOWER 0\nL RFPOWER 1.5\nL RFPOWER -0.5\nL RFPOWER nan\n",
                  "RPRT -1\nRPRT -1\nRPRT -1\nRPRT -1\n", {}},
        LevelCase{"SetOtherLevel", 6.0f, "L AF 0.5\n", "RPRT -11\n", {}}),
    [](const testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

// What a session does turn by turn: its replies so far, whether the turn's
// set failed, the sets carried out so far, and whether lines still wait.
struct Turn {
  // Text and set count are running totals from the first turn on, not what one turn adds.
  std::string replies;
  bool fails = false;
  std::size_t sets = 0;
  bool workLeft = false;
};

struct TurnsCase {
  const char* name;
  std::string input;
  // False stands for a panel that takes no sets at the moment, which the client sees as RPRT -9.
  bool accepting = true;
  bool failing = false;  // every set's burst fails
  std::vector<Turn> turns;
};

void PrintTo(const TurnsCase& c, std::ostream* os) { *os << c.name; }

class RigSessionTurns : public testing::TestWithParam<TurnsCase> {};

TEST_P(RigSessionTurns, TurnByTurn) {
  const TurnsCase& c = GetParam();
  RecordingRigPanel panel;
  panel.accepting = c.accepting;
  panel.failing = c.failing;
  RigSession session(panel, RigFrequency::Output);
  session.receive(c.input);
  // Lives outside the loop because a turn appends to it; clearing it between turns would break the
  // cumulative expectations.
  std::string replies;
  for (std::size_t i = 0; i < c.turns.size(); ++i) {
    SCOPED_TRACE("turn " + std::to_string(i + 1));
    const Turn& turn = c.turns[i];
    if (turn.fails) {
      // The throw does not end the test, so the checks below still run and show that the reply was
      // written before the error left the turn.
      EXPECT_THROW(panel.answerTurn(session, replies), ProgramError);
    } else {
      EXPECT_NO_THROW(panel.answerTurn(session, replies));
    }
    EXPECT_EQ(replies, turn.replies);
    EXPECT_EQ(panel.sets.size(), turn.sets);
    EXPECT_EQ(session.hasWork(), turn.workLeft);
  }
  // Neither refusals nor a failing panel close the session; the client can go on sending.
  EXPECT_FALSE(session.finished());
}

// In the first case, turn 1 answers f and carries out the 1 MHz set, then stops with two lines
// waiting. Turn 2 carries out the 2 MHz set and stops again, though just a read is left. Turn 3
// answers that read with 2000000 and leaves no work. In the failing case the set count stays 0 and
// the later read still gives 7000000, as the frequency never changed.
INSTANTIATE_TEST_SUITE_P(
    Cases, RigSessionTurns,
    testing::Values(
        TurnsCase{"OneCarriedOutSetPerTurn",
                  "f\nF 1000000\nF 2000000\nf\n",
                  true,
                  false,
                  {{"7000000\nRPRT 0\n", false, 1, true},
                   {"7000000\nRPRT 0\nRPRT 0\n", false, 2, true},
                   {"7000000\nRPRT 0\nRPRT 0\n2000000\n", false, 2, false}}},
        // Refused before the value is even looked at: nothing changes under
        // the operator, and the turn goes on.
        TurnsCase{"RefusedSetsDoNotEndTheTurn",
                  "F 1000000\n+F 2000000\nF abc\nf\n",
                  false,
                  false,
                  {{"RPRT -9\nset_freq: 2000000\nRPRT -9\nRPRT -9\n7000000\n", false, 0, false}}},
        // The error goes on to the program's trap after its reply; the lines
        // after it wait for the next turn.
        TurnsCase{"PanelErrorIsPassedOnAfterItsReply",
                  "F 1000000\nf\n",
                  true,
                  true,
                  {{"RPRT -7\n", true, 0, true}, {"RPRT -7\n7000000\n", false, 0, false}}}),
    [](const testing::TestParamInfo<TurnsCase>& info) { return std::string(info.param.name); });

// A set the panel takes is parked as a command: nothing after it is
// answered, and its reply waits, until the command loop completes it.
TEST(RigSessionParking, ASetWaitsForItsOutcomeAndTheLinesAfterItWaitToo) {
  RecordingRigPanel panel;
  RigSession session(panel, RigFrequency::Output);
  // One read follows the set on its own line and another on the next, so both kinds of waiting
  // command are covered.
  session.receive("F 1000000 f\nf\n");
  std::string replies;
  // A fatal failure inside a helper returns from the helper alone. This wrapper stops the test as
  // well, so that complete() is not called on a session with nothing parked.
  ASSERT_NO_FATAL_FAILURE(expectSetParked(session, 1.0, replies));
  // The test plays the command loop here: it changes the panel itself and then reports the
  // outcome. The reads further down take their value from the panel, so the order matters.
  panel.f = 1.0;
  session.complete(CommandOutcome::Done, replies);
  // Completing adds the parked reply and nothing else. The waiting reads need the separate call to
  // answer() below.
  EXPECT_EQ(replies, "RPRT 0\n");
  EXPECT_FALSE(session.awaitsOutcome());
  EXPECT_TRUE(session.hasWork());
  session.answer(replies);
  EXPECT_EQ(replies, "RPRT 0\n1000000\n1000000\n");
  EXPECT_FALSE(session.hasWork());
}

// What the panel could not program, as at its prompt, is refused before it
// is parked: the command loop never meets it.
TEST(RigSessionParking, SetsThePanelCannotProgramAreRefused) {
  RecordingRigPanel panel;
  panel.programs = false;
  RigSession session(panel, RigFrequency::Output);
  // These refusals are -1, as for a bad value, and not the -9 of a busy panel. None of them ends
  // the exchange, so the read at the end is still answered.
  EXPECT_EQ(answerAll(panel, session, "F 7050000\nL ATT 10\n+L RFPOWER 0.5\nf\n"),
            "RPRT -1\nRPRT -1\nset_level: RFPOWER 0.5\nRPRT -1\n7000000\n");
  EXPECT_TRUE(panel.sets.empty());
  EXPECT_TRUE(panel.attenuationSets.empty());
}

TEST(RigSessionParking, AttenuationSetsTakeTurnsAndAreRefusedWhileBusy) {
  RecordingRigPanel panel;
  RigSession session(panel, RigFrequency::Output);
  session.receive("L ATT 3\nL RFPOWER 0.1\nl ATT\n");
  std::string replies;
  panel.answerTurn(session, replies);
  EXPECT_EQ(replies, "RPRT 0\n");
  panel.answerTurn(session, replies);
  EXPECT_EQ(replies, "RPRT 0\nRPRT 0\n");
  // The read from the first batch is still queued at this point. Being busy blocks sets but not
  // reads, so the next turn answers it with 10, the dB value that a power of 0.1 became.
  panel.accepting = false;
  session.receive("L ATT 30\n+L ATT x\n");
  panel.answerTurn(session, replies);
  // Refused before the value is looked at, as frequency sets are.
  EXPECT_EQ(replies, "RPRT 0\nRPRT 0\n10\nRPRT -9\nset_level: ATT x\nRPRT -9\n");
  EXPECT_EQ(panel.attenuationSets, (std::vector<float>{3.0f, 10.0f}));
}

TEST(RigSessionLines, PartialLineWaitsForItsEnd) {
  RecordingRigPanel panel;
  RigSession session(panel, RigFrequency::Output);
  session.receive("F 70500");
  EXPECT_FALSE(session.hasWork());
  std::string replies;
  // A turn without a complete line must add nothing and must keep the partial text for later.
  panel.answerTurn(session, replies);
  EXPECT_EQ(replies, "");
  session.receive(std::string(1024 - 7, '0'));  // exactly the longest line, still open
  EXPECT_FALSE(session.hasWork());
  session.receive("\n");
  // The empty input adds no bytes and just runs the turns for what is buffered. The reply is -1
  // and not -8: at exactly 1024 bytes the line is still accepted, and it is the value that fails.
  EXPECT_EQ(answerAll(panel, session, ""), "RPRT -1\n");  // a number far above fref / 2
  EXPECT_FALSE(session.finished());
}

TEST(RigSessionLines, OverlongPartialLineIsRefusedAtOnce) {
  RecordingRigPanel panel;
  RigSession session(panel, RigFrequency::Output);
  // One byte over the limit and no line end. Waiting for the end instead would let a client make
  // the buffer grow without bound.
  session.receive(std::string(1025, 'f'));
  EXPECT_TRUE(session.hasWork());
  EXPECT_EQ(answerAll(panel, session, ""), "RPRT -8\n");
  EXPECT_TRUE(session.finished());
  session.receive("f\n");
  EXPECT_EQ(answerAll(panel, session, ""), "");
  // Bytes that arrive after the end are dropped and not stored, so a finished session holds no
  // memory for a client that keeps sending.
  EXPECT_EQ(session.bufferedBytes(), 0u);
}

TEST(RigSessionLines, JunkIsRefusedBeforeItsLineEnds) {
  RecordingRigPanel panel;
  RigSession session(panel, RigFrequency::Output);
  // The complete line before the junk still gets its answer; the refusal comes after it, although
  // the junk has no line end.
  EXPECT_EQ(answerAll(panel, session, "f\n\x03"), "7000000\nRPRT -8\n");
  EXPECT_TRUE(session.finished());
}

TEST(RigSessionMapping, ReadsAndSetsTheReceiverFrequency) {
  RecordingRigPanel panel;
  panel.f = 20.0;
  panel.fi = 10.7;
  RigSession upper(panel, RigFrequency::Upper);
  // Upper shows f + fi: 20 + 10.7 gives 30.7 MHz. A set goes the other way, 14.074055 - 10.7 =
  // 3.374055.
  EXPECT_EQ(answerAll(panel, upper, "f\nF 14074055\nf\n"), "30700000\nRPRT 0\n14074055\n");
  EXPECT_EQ(panel.f, std::strtod("3.374055", nullptr));

  panel.f = 20.0;
  RigSession lower(panel, RigFrequency::Lower);
  // Lower shows the distance between f and fi, here 20 - 10.7 = 9.3 MHz. A set of 0.1 MHz could
  // therefore mean 10.8 or 10.6, and the side f is on now decides.
  EXPECT_EQ(answerAll(panel, lower, "f\nF 100000\nf\n"), "9300000\nRPRT 0\n100000\n");
  EXPECT_EQ(panel.f, std::strtod("10.8", nullptr));  // stays above fi
  // The same session now finds f below fi, so the side follows the panel's current value and is
  // not fixed when the session is made. From here 0.100042 MHz gives 10.7 - 0.100042 = 10.599958,
  // and 10.700001 is refused because it would need an f below zero.
  panel.f = 1.0;
  EXPECT_EQ(answerAll(panel, lower, "f\nF 100042\nf\nF 10700001\n"), "9700000\nRPRT 0\n100042\nRPRT -1\n");
  EXPECT_EQ(panel.f, std::strtod("10.599958", nullptr));  // stays below fi
}

// The one receive range line of the dump, or "none".
std::string receiveRange(const std::string& dump) {
  // The nested searches step over the three lines ahead of the ranges, and the last + 1 lands on
  // the first character of the fourth.
  const std::size_t start = dump.find("\n", dump.find("\n", dump.find("\n") + 1) + 1) + 1;
  const std::string line = dump.substr(start, dump.find('\n', start) - start);
  // A row of zeros in this place ends the list, so there is no range. Otherwise the cut before the
  // mode mask leaves the two limits, as in "0.000000 10000000.000000".
  return line == "0 0 0 0 0 0 0" ? "none" : line.substr(0, line.find(" 0x1fff"));
}

struct RangeCase {
  const char* name;
  RigFrequency mapping;
  // Both fi and fref are in MHz, while the expected range is text in Hz.
  double fi;
  double fref;
  const char* range;
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class RigDumpRange : public testing::TestWithParam<RangeCase> {};

// What a client may set, as the mapping shows f from 0 to fref / 2.
TEST_P(RigDumpRange, FollowsTheMapping) {
  const RangeCase& c = GetParam();
  EXPECT_EQ(receiveRange(rigDumpState(c.mapping, c.fi, c.fref)), c.range);
}

// LowerIfInside folds at zero: as f runs from 0 to 50, the distance to 10.7 falls to 0 and then
// climbs to 39.3, so the range is 0 to 39.3 MHz. With fi at 70 it only falls, from 70 to 20. Upper
// with fi at -1 would span -1 to 49 and is cut at 0; with -60 it would span -60 to -10, and
// nothing is left to offer.
INSTANTIATE_TEST_SUITE_P(
    Cases, RigDumpRange,
    testing::Values(RangeCase{"Output", RigFrequency::Output, 10.7, 20.0, "0.000000 10000000.000000"},
                    RangeCase{"Upper", RigFrequency::Upper, 9.0, 100.0, "9000000.000000 59000000.000000"},
                    RangeCase{"LowerIfInside", RigFrequency::Lower, 10.7, 100.0, "0.000000 39300000.000000"},
                    RangeCase{"LowerIfAboveHalf", RigFrequency::Lower, 70.0, 100.0, "20000000.000000 70000000.000000"},
                    RangeCase{"LowerIfNegative", RigFrequency::Lower, -1.0, 100.0, "1000000.000000 51000000.000000"},
                    RangeCase{"UpperIfNegative", RigFrequency::Upper, -1.0, 100.0, "0.000000 49000000.000000"},
                    RangeCase{"UpperIfFarBelow", RigFrequency::Upper, -60.0, 100.0, "none"},
                    RangeCase{"NoReference", RigFrequency::Upper, 9.0, 0.0, "none"}),
    [](const testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

TEST(RigDumpState, ReceiveRangeFollowsTheReference) {
  EXPECT_EQ(rigDumpState(RigFrequency::Output, 0.455, 300.0), kDump300);
  // Without a reference there is no range at all, rather than an empty one
  // that would read as the end of the list and shift every later line.
  const std::string none = rigDumpState(RigFrequency::Output, 0.455, 0.0);
  // The first 20 characters are the three leading lines (6) and the row of zeros that ends the
  // list (14), so that row follows directly.
  EXPECT_EQ(none.substr(0, 20), "1\n2\n0\n0 0 0 0 0 0 0\n");
  // The dump shrinks by exactly the length of the range line, so the line is left out and not
  // replaced by another.
  EXPECT_EQ(none.size(), kDump300.size() - std::string("0.000000 150000000.000000 0x1fff -1 -1 0x1 0x1\n").size());
}

}  // namespace
}  // namespace vextral
