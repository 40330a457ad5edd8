/*
 * Feeds command text to a CatSession over a recording panel and checks both the reply text and the
 * frequencies the panel was given. The table goes through answerAll; the later tests call receive,
 * answer, complete and endInput step by step, to fix what happens while a set is parked, when a
 * set is refused and when input comes in pieces. A session keeps unfinished input between calls,
 * so the order of calls within a test matters. Commands carry Hz, while the panel is compared in
 * MHz.
 */
#include "remote/cat_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <variant>
#include <ostream>
#include <string>
#include <vector>

#include "support/recording_rig_panel.h"
#include "support/session_turns.h"

namespace vextral {
namespace {

using test::answerAll;
using test::expectSetParked;
using test::RecordingRigPanel;

// What Hamlib's TS-480 and TS-2000 back ends read at 7 MHz: 37 characters,
// with receiving at 28, USB at 29, VFO A at 30 and no split at 32.
const std::string kStatus7MHz = "IF00007000000     +000000000020000000;";

struct CatCase {
  const char* name;
  std::string input;
  std::string replies;
  // Kept as text so that a row shows the decimal figure that the Hz digits stand for: FA14074055
  // belongs to "14.074055".
  std::vector<const char*> sets;  // the typed MHz each set gives, in order
  CatModel model = CatModel::Ts480;
};

// GoogleTest finds this by argument-dependent lookup and names the case in its messages instead of
// dumping the struct's bytes.
void PrintTo(const CatCase& c, std::ostream* os) { *os << c.name; }

class CatExchange : public testing::TestWithParam<CatCase> {};

TEST_P(CatExchange, RepliesAndSets) {
  const CatCase& c = GetParam();
  RecordingRigPanel panel;
  CatSession session(panel, RigFrequency::Output, c.model);
  EXPECT_EQ(answerAll(panel, session, c.input), c.replies);
  std::vector<double> expected;
  // The comparison below is exact, so the panel must get the very double that the decimal text
  // parses to, with no rounding error left from the conversion from Hz.
  for (const char* mhz : c.sets) expected.push_back(std::strtod(mhz, nullptr));
  EXPECT_EQ(panel.sets, expected);
}

// The rows count on a panel that starts at 7 MHz: an FA; that still reads 00007000000 shows that
// the command before it changed nothing. The length limit is tested from both sides: 64 characters
// before the ";" are still a command and get "?;", 65 get no reply, and the ID; that follows is
// answered in both cases.
INSTANTIATE_TEST_SUITE_P(
    Cases, CatExchange,
    testing::Values(
        CatCase{"IdTs480", "ID;", "ID020;", {}},
        CatCase{"IdTs2000", "ID;", "ID019;", {}, CatModel::Ts2000},
        CatCase{"PowerOn", "PS;", "PS1;", {}},
        CatCase{"AutoInformationOff", "AI;AI0;AI;", "AI0;AI0;", {}},
        CatCase{"AutoInformationOnRefused", "AI1;AI2;", "?;?;", {}},
        CatCase{"Status", "IF;", kStatus7MHz, {}},
        CatCase{"StatusSameWidthForEveryModel", "IF;", kStatus7MHz, {}, CatModel::Ts2000},
        CatCase{"ReadVfoA", "FA;", "FA00007000000;", {}},
        CatCase{"ReadVfoBIsTheSame", "FB;", "FB00007000000;", {}},
        CatCase{"SetVfoA", "FA00007050000;FA;", "FA00007050000;", {"7.05"}},
        CatCase{"SetShortField", "FA14074055;FA;", "FA00014074055;", {"14.074055"}},
        CatCase{"SetThenStatus", "FA00000001000;IF;", "IF00000001000     +000000000020000000;", {"0.001"}},
        CatCase{"SetVfoBChangesNothing", "FB00007050000;FA;", "FA00007000000;", {}},
        CatCase{"SetAboveHalfReference", "FA00150000001;FA;", "?;FA00007000000;", {}},
        CatCase{"SetTooManyDigits", "FA000007050000;", "?;", {}},
        CatCase{"SetNotDigits", "FA7.05e6;FA-1;FA 7050000;", "?;?;?;", {}},
        CatCase{"Mode", "MD;", "MD2;", {}},
        CatCase{"ModeSetTakenWithoutEffect", "MD1;MD;", "MD2;", {}},
        CatCase{"ModeSetNotADigit", "MDX;MD12;", "?;?;", {}},
        CatCase{"ReceiveAndTransmitVfo", "FR;FT;FR0;FT0;", "FR0;FT0;", {}},
        CatCase{"OtherVfoRefused", "FR1;FT2;", "?;?;", {}},
        CatCase{"FilterWidth", "FW;FW0000;", "FW2400;", {}},
        CatCase{"Receive", "RX;ID;", "ID020;", {}},
        CatCase{"TransmitRefused", "TX;TX1;", "?;?;", {}},
        CatCase{"PowerOffRefused", "PS0;PS;", "?;PS1;", {}},
        CatCase{"Unknown", "SA;EX0060000;KS;", "?;?;?;", {}},
        CatCase{"EmptyCommand", ";", "?;", {}},
        CatCase{"OwnAnswersEchoedBack", "ID020;?;PS1;?;", "?;", {}},
        CatCase{"LowerCaseIsNotACommand", "id;fa;", "?;?;", {}},
        CatCase{"LineEndsBetweenCommands", "ID;\r\nFA;\n", "ID020;FA00007000000;", {}},
        CatCase{"LongestCommand", std::string(64, 'X') + ";ID;", "?;ID020;", {}},
        CatCase{"OverlongCommandThrownAway", std::string(65, 'X') + ";ID;", "ID020;", {}},
        CatCase{"PartialCommandWaits", "ID", "", {}},
        CatCase{"OrderKeptAroundSets", "FA;FA00003500000;FA;FA00001800000;FA;",
                "FA00007000000;FA00003500000;FA00001800000;", {"3.5", "1.8"}}),
    [](const testing::TestParamInfo<CatCase>& info) { return std::string(info.param.name); });

// A set is parked: the next command's reply waits until its burst is done.
TEST(CatSessionTurns, ReplyAfterASetWaitsForItsOutcome) {
  RecordingRigPanel panel;
  CatSession session(panel, RigFrequency::Output, CatModel::Ts480);
  session.receive("FA00007050000;ID;");
  std::string replies;
  // A fatal failure inside a helper returns from the helper alone. The macro ends this test too,
  // so that complete() is not called with no set parked.
  ASSERT_NO_FATAL_FAILURE(expectSetParked(session, 7.05, replies));
  session.complete(CommandOutcome::Done, replies);
  EXPECT_EQ(replies, "") << "a set has no reply of its own";
  // The ID; that came in with the set is still queued, so the session has work although nothing
  // new was received.
  EXPECT_TRUE(session.hasWork());
  session.answer(replies);
  EXPECT_EQ(replies, "ID020;");
  EXPECT_FALSE(session.hasWork());
}

// A panel that takes no set: the set is an error, the read still answered.
struct RefusingPanelCase {
  const char* name;
  // One flag is false in each case, so each ground for refusal is tested on its own.
  bool accepting;
  bool programs;
};

void PrintTo(const RefusingPanelCase& c, std::ostream* os) { *os << c.name; }

class CatSessionRefusedSet : public testing::TestWithParam<RefusingPanelCase> {};

TEST_P(CatSessionRefusedSet, IsAnErrorAndReadsStillAnswer) {
  RecordingRigPanel panel;
  panel.accepting = GetParam().accepting;
  panel.programs = GetParam().programs;
  CatSession session(panel, RigFrequency::Output, CatModel::Ts480);
  // Both grounds look the same to the client: "?;" in the set's place, then a read of the
  // unchanged 7 MHz.
  EXPECT_EQ(answerAll(panel, session, "FA00007050000;FA;"), "?;FA00007000000;");
  EXPECT_TRUE(panel.sets.empty());
}

INSTANTIATE_TEST_SUITE_P(Panels, CatSessionRefusedSet,
                         testing::Values(RefusingPanelCase{"BusyPanel", false, true},
                                         RefusingPanelCase{"FrequencyThePanelCannotProgram", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CatSessionTurns, PanelErrorIsPassedOnAfterItsReply) {
  RecordingRigPanel panel;
  panel.failing = true;
  CatSession session(panel, RigFrequency::Output, CatModel::Ts480);
  session.receive("FA00001000000;ID;");
  std::string replies;
  // replies is an output argument, so the "?;" appended before the throw is still there for the
  // caller to send.
  EXPECT_THROW(panel.answerTurn(session, replies), ProgramError);
  EXPECT_EQ(replies, "?;");
  // The error must not cost the client its next command: ID; is still queued, and its answer is
  // added to the same string.
  panel.answerTurn(session, replies);
  EXPECT_EQ(replies, "?;ID020;");
}

TEST(CatSessionInput, OverlongRunIsDroppedUpToItsEndAcrossPieces) {
  RecordingRigPanel panel;
  CatSession session(panel, RigFrequency::Output, CatModel::Ts480);
  session.receive("ID;" + std::string(40, 'F'));
  session.receive(std::string(40, 'A'));  // now 80 bytes without ";"
  // The three bytes are the unanswered "ID;". The run passed the limit of 64 at 80 bytes and must
  // be let go then, not held until its ";" arrives.
  EXPECT_LE(session.bufferedBytes(), 3u);
  session.receive("00007050000;FA;");  // the overlong run's end: not a set
  // The empty input adds nothing; the call only works off what was received before.
  EXPECT_EQ(answerAll(panel, session, ""), "ID020;FA00007000000;");
  EXPECT_TRUE(panel.sets.empty());
}

TEST(CatSessionInput, UnfinishedCommandIsDropped) {
  RecordingRigPanel panel;
  CatSession session(panel, RigFrequency::Output, CatModel::Ts480);
  session.receive("ID;FA000070");
  // Had "FA000070" been kept, the "50000;" that follows would complete it to FA00007050000; and
  // tune the panel. Dropped, it leaves "50000;" as a command of its own, which gets "?;". The
  // complete ID; before it is kept.
  session.endInput();
  EXPECT_EQ(answerAll(panel, session, "50000;FA;"), "ID020;?;FA00007000000;");
  session.receive(std::string(70, 'X'));  // overlong, thrown away up to its ";"
  // The end of input must also end the skipping. Otherwise the next "ID;" would count as the tail
  // of the 70 characters and be swallowed.
  session.endInput();
  EXPECT_EQ(answerAll(panel, session, "ID;"), "ID020;");
  EXPECT_TRUE(panel.sets.empty());
}

TEST(CatSessionInput, CommandSplitAcrossPieces) {
  RecordingRigPanel panel;
  CatSession session(panel, RigFrequency::Output, CatModel::Ts480);
  session.receive("FA0000");
  // Without its ";" a command is not yet work, so there is nothing to answer.
  EXPECT_FALSE(session.hasWork());
  session.receive("7050000");
  session.receive(";");
  EXPECT_EQ(answerAll(panel, session, "FA;"), "FA00007050000;");
}

TEST(CatSessionMapping, ReadsAndSetsTheReceiverFrequency) {
  RecordingRigPanel panel;
  panel.f = 20.0;
  panel.fi = 10.7;
  CatSession upper(panel, RigFrequency::Upper, CatModel::Ts480);
  // Upper adds the two: 20 + 10.7 reads as 30.7 MHz. A set goes the other way, so 14.074055 leaves
  // f at 14.074055 - 10.7 = 3.374055.
  EXPECT_EQ(answerAll(panel, upper, "FA;FA00014074055;FA;"), "FA00030700000;FA00014074055;");
  EXPECT_EQ(panel.f, std::strtod("3.374055", nullptr));
  CatSession lower(panel, RigFrequency::Lower, CatModel::Ts480);
  // Lower subtracts f from fi, and reads the f that the first session left: 10.7 - 3.374055 =
  // 7.325945. Setting 10.700001 would need an f of -0.000001, so it is refused.
  EXPECT_EQ(answerAll(panel, lower, "FA00010700001;IF;"), "?;IF00007325945     +000000000020000000;");
}

TEST(CatSessionMapping, FrequencyThatHasNoFieldIsAnError) {
  RecordingRigPanel panel;
  panel.f = -1.0;  // only a settings file can leave f below 0
  CatSession session(panel, RigFrequency::Output, CatModel::Ts480);
  EXPECT_EQ(answerAll(panel, session, "FA;IF;ID;"), "?;?;ID020;");
}

TEST(CatModelNames, ParsesTheTwoModels) {
  EXPECT_EQ(parseCatModel("ts480"), CatModel::Ts480);
  EXPECT_EQ(parseCatModel("ts2000"), CatModel::Ts2000);
  EXPECT_EQ(parseCatModel("TS480"), std::nullopt);
  EXPECT_EQ(parseCatModel(""), std::nullopt);
}

}  // namespace
}  // namespace vextral
