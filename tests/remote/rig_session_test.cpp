#include "remote/rig_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "support/recording_rig_panel.h"

namespace vextral {
namespace {

using test::RecordingRigPanel;

// Everything the session answers to input, in as many turns as it takes,
// its sets carried out on panel.
std::string answerAll(RecordingRigPanel& panel, RigSession& session, std::string_view input) {
  session.receive(input);
  std::string replies;
  for (int turn = 0; turn < 1000 && session.hasWork(); ++turn) panel.answerTurn(session, replies);
  EXPECT_FALSE(session.hasWork());
  return replies;
}

const std::string kDump300 =
    "1\n2\n0\n"
    "0.000000 150000000.000000 0x1fff -1 -1 0x1 0x1\n"
    "0 0 0 0 0 0 0\n"
    "0 0 0 0 0 0 0\n"
    "0x1fff 1\n0 0\n"
    "0x1fff 2400\n0 0\n"
    "0\n0\n0\n0\n"
    "\n\n"
    "0x0\n0x0\n0x0\n0x0\n0x0\n0x0\n"
    "vfo_ops=0x0\nptt_type=0x0\ntargetable_vfo=0x0\nhas_set_vfo=0\nhas_get_vfo=0\n"
    "has_set_freq=1\nhas_get_freq=1\ndone\n";

struct ExchangeCase {
  const char* name;
  std::string input;
  std::string replies;
  std::vector<const char*> sets;  // the typed MHz each set gives, in order
};

void PrintTo(const ExchangeCase& c, std::ostream* os) { *os << c.name; }

class RigExchange : public testing::TestWithParam<ExchangeCase> {};

// Exact bytes for each command, plain and extended, as rigctld lays them out.
TEST_P(RigExchange, RepliesAndSets) {
  const ExchangeCase& c = GetParam();
  RecordingRigPanel panel;
  RigSession session(panel, RigFrequency::Output);
  EXPECT_EQ(answerAll(panel, session, c.input), c.replies);
  std::vector<double> expected;
  for (const char* mhz : c.sets) expected.push_back(std::strtod(mhz, nullptr));
  EXPECT_EQ(panel.sets, expected);
}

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
        ExchangeCase{"Unknown", "t\n", "RPRT -11\n", {}},
        ExchangeCase{"UnknownWithArguments", "T 1\nf\n", "RPRT -11\n7000000\n", {}},
        ExchangeCase{"UnknownLong", "\\set_level RFPOWER 0.5\n", "RPRT -11\n", {}},
        ExchangeCase{"UnknownExtended", "+\\get_vfo_info\n", "get_vfo_info:\nRPRT -11\n", {}},
        ExchangeCase{"SeveralInOneLine", "F 1000000 f m\n", "RPRT 0\n1000000\nUSB\n2400\n", {"1"}},
        ExchangeCase{"SeveralLinesInOnePacket", "f\n\\chk_vfo\nm\n", "7000000\n0\nUSB\n2400\n", {}},
        ExchangeCase{"CrLf", "F 7050000\r\nf\r\n", "RPRT 0\n7050000\n", {"7.05"}},
        ExchangeCase{"CrAlone", "f\rm\r", "7000000\nUSB\n2400\n", {}},
        ExchangeCase{"EmptyLinesNoReply", "\n\r\n  \n", "", {}},
        ExchangeCase{"Quit", "q\n", "", {}},
        ExchangeCase{"QuitEndsTheLine", "f q f\nf\n", "7000000\n", {}},
        ExchangeCase{"QuitUpper", "F 1\nQ\nF 2\n", "RPRT 0\n", {"0.000001"}},
        ExchangeCase{"JunkAfterGoodLines", std::string("f\nm\n\x01\nf\n"), "7000000\nUSB\n2400\nRPRT -8\n", {}},
        ExchangeCase{"JunkNul", std::string("f\0\n", 3), "RPRT -8\n", {}},
        ExchangeCase{"JunkHighBit", "F 7050000\xe2\x80\x8b\n", "RPRT -8\n", {}},
        ExchangeCase{"JunkDelete", "f\x7f\n", "RPRT -8\n", {}},
        ExchangeCase{"TabIsABlank", "F\t7050000\n", "RPRT 0\n", {"7.05"}},
        ExchangeCase{"LongestLine", "f" + std::string(1023, ' ') + "\n", "7000000\n", {}},
        ExchangeCase{"LongestLineCrLf", "f" + std::string(1023, ' ') + "\r\n", "7000000\n", {}},
        ExchangeCase{"LineTooLong", "f" + std::string(1024, ' ') + "\nf\n", "RPRT -8\n", {}}),
    [](const testing::TestParamInfo<ExchangeCase>& info) { return std::string(info.param.name); });

// What a session does turn by turn: its replies so far, whether the turn's
// set failed, the sets carried out so far, and whether lines still wait.
struct Turn {
  std::string replies;
  bool fails = false;
  std::size_t sets = 0;
  bool workLeft = false;
};

struct TurnsCase {
  const char* name;
  std::string input;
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
  std::string replies;
  for (std::size_t i = 0; i < c.turns.size(); ++i) {
    SCOPED_TRACE("turn " + std::to_string(i + 1));
    const Turn& turn = c.turns[i];
    if (turn.fails) {
      EXPECT_THROW(panel.answerTurn(session, replies), ProgramError);
    } else {
      EXPECT_NO_THROW(panel.answerTurn(session, replies));
    }
    EXPECT_EQ(replies, turn.replies);
    EXPECT_EQ(panel.sets.size(), turn.sets);
    EXPECT_EQ(session.hasWork(), turn.workLeft);
  }
  EXPECT_FALSE(session.finished());
}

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
  session.receive("F 1000000 f\nf\n");
  std::string replies;
  session.answer(replies);
  EXPECT_EQ(replies, "");
  EXPECT_TRUE(session.awaitsOutcome());
  EXPECT_FALSE(session.hasWork()) << "nothing for the transport to do meanwhile";
  const std::optional<PanelCommand> command = session.takeCommand();
  ASSERT_TRUE(command);
  EXPECT_EQ(std::get<SetOutputFrequency>(*command).fMHz, 1.0);
  EXPECT_FALSE(session.takeCommand()) << "taken once";
  session.answer(replies);
  EXPECT_EQ(replies, "") << "still waiting for the outcome";
  panel.f = 1.0;
  session.complete(CommandOutcome::Done, replies);
  EXPECT_EQ(replies, "RPRT 0\n");
  EXPECT_FALSE(session.awaitsOutcome());
  EXPECT_TRUE(session.hasWork());
  session.answer(replies);
  EXPECT_EQ(replies, "RPRT 0\n1000000\n1000000\n");
  EXPECT_FALSE(session.hasWork());
}

TEST(RigSessionLines, PartialLineWaitsForItsEnd) {
  RecordingRigPanel panel;
  RigSession session(panel, RigFrequency::Output);
  session.receive("F 70500");
  EXPECT_FALSE(session.hasWork());
  std::string replies;
  panel.answerTurn(session, replies);
  EXPECT_EQ(replies, "");
  session.receive(std::string(1024 - 7, '0'));  // exactly the longest line, still open
  EXPECT_FALSE(session.hasWork());
  session.receive("\n");
  EXPECT_EQ(answerAll(panel, session, ""), "RPRT -1\n");  // a number far above fref / 2
  EXPECT_FALSE(session.finished());
}

TEST(RigSessionLines, OverlongPartialLineIsRefusedAtOnce) {
  RecordingRigPanel panel;
  RigSession session(panel, RigFrequency::Output);
  session.receive(std::string(1025, 'f'));
  EXPECT_TRUE(session.hasWork());
  EXPECT_EQ(answerAll(panel, session, ""), "RPRT -8\n");
  EXPECT_TRUE(session.finished());
  session.receive("f\n");
  EXPECT_EQ(answerAll(panel, session, ""), "");
  EXPECT_EQ(session.bufferedBytes(), 0u);
}

TEST(RigSessionLines, JunkIsRefusedBeforeItsLineEnds) {
  RecordingRigPanel panel;
  RigSession session(panel, RigFrequency::Output);
  EXPECT_EQ(answerAll(panel, session, "f\n\x03"), "7000000\nRPRT -8\n");
  EXPECT_TRUE(session.finished());
}

TEST(RigSessionMapping, ReadsAndSetsTheReceiverFrequency) {
  RecordingRigPanel panel;
  panel.f = 20.0;
  panel.fi = 10.7;
  RigSession upper(panel, RigFrequency::Upper);
  EXPECT_EQ(answerAll(panel, upper, "f\nF 14074055\nf\n"), "30700000\nRPRT 0\n14074055\n");
  EXPECT_EQ(panel.f, std::strtod("3.374055", nullptr));

  panel.f = 20.0;
  RigSession lower(panel, RigFrequency::Lower);
  EXPECT_EQ(answerAll(panel, lower, "f\nF 100000\nf\n"), "9300000\nRPRT 0\n100000\n");
  EXPECT_EQ(panel.f, std::strtod("10.8", nullptr));  // stays above fi
  panel.f = 1.0;
  EXPECT_EQ(answerAll(panel, lower, "f\nF 100042\nf\nF 10700001\n"), "9700000\nRPRT 0\n100042\nRPRT -1\n");
  EXPECT_EQ(panel.f, std::strtod("10.599958", nullptr));  // stays below fi
}

TEST(RigDumpState, ReceiveRangeFollowsTheReference) {
  EXPECT_EQ(rigDumpState(300.0), kDump300);
  EXPECT_NE(rigDumpState(20.0).find("\n0.000000 10000000.000000 0x1fff"), std::string::npos);
  // Without a reference there is no range at all, rather than an empty one
  // that would read as the end of the list and shift every later line.
  const std::string none = rigDumpState(0.0);
  EXPECT_EQ(none.substr(0, 20), "1\n2\n0\n0 0 0 0 0 0 0\n");
  EXPECT_EQ(none.size(), kDump300.size() - std::string("0.000000 150000000.000000 0x1fff -1 -1 0x1 0x1\n").size());
}

}  // namespace
}  // namespace vextral
