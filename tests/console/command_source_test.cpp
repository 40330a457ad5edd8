// A command that reaches the loop from outside the keyboard: a new output
// frequency parked for the loop at its idle wait.

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console/program.h"
#include "link/link_port.h"
#include "support/faulting_port.h"
#include "support/forwarding_keys.h"
#include "support/read_text.h"
#include "support/recording_display.h"
#include "support/scripted_keys.h"
#include "support/temp_dir.h"
#include "ui/key_codes.h"
#include "ui/text_screen.h"

namespace vextral::test {
namespace {

constexpr const char* kDefaults = "10,9,100,0,888\r\n";

// A script's keys, watched at every sleep of the wait for a key: whether the command loop
// was at its idle wait then, and, at its first idle wait, a new frequency
// parked for the loop as another source of commands would.
class WatchedKeys final : public test::ForwardingKeys, public CommandSource {
 public:
  using ForwardingKeys::ForwardingKeys;

  void watch(CommandLoop& loop) {
    loop_ = &loop;
    loop.takeCommandsFrom(*this);
  }

  // The set comes ahead of the keys the script types during the same sleep.
  void handleWake(const WaitSet& wait) override {
    const bool idle = loop_->atIdleWait();
    idleAtWaits.push_back(idle);
    if (idle && frequencyToSet) parked_ = SetOutputFrequency{*std::exchange(frequencyToSet, std::nullopt)};
    ForwardingKeys::handleWake(wait);
  }

  std::optional<PanelCommand> takeCommand() override { return std::exchange(parked_, std::nullopt); }
  void completeCommand(CommandOutcome outcome) override { outcomes.push_back(outcome); }

  std::optional<double> frequencyToSet;
  std::vector<bool> idleAtWaits;
  std::vector<CommandOutcome> outcomes;

 private:
  CommandLoop* loop_ = nullptr;
  std::optional<PanelCommand> parked_;
};

// Everything a run leaves that the operator or the chip could tell apart.
struct Outcome {
  int status = 0;
  std::string screen;  // every cell's character and attribute, and the state
  std::vector<std::uint64_t> registers;
  long long bursts = 0;
  std::string trace;  // every byte written, as a waveform
  std::string saved;
  std::vector<bool> idleAtWaits;
  std::vector<CommandOutcome> outcomes;  // of the parked set
};

std::string image(const TextScreen& screen) {
  std::ostringstream out;
  out << static_cast<int>(screen.mode()) << " colour " << screen.foreground() << " cursor " << screen.cursorRow()
      << ',' << screen.cursorColumn() << " window " << screen.windowTop() << '-' << screen.windowBottom() << '\n';
  for (int attribute = 0; attribute < 16; ++attribute) out << screen.palette(attribute) << ' ';
  out << '\n';
  for (int row = 1; row <= screen.rows(); ++row) {
    out << screen.rowCharacters(row) << '\n';
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      out << static_cast<char>('a' + screen.cell(row, column).attr);
    }
    out << '\n';
  }
  return out.str();
}

// One whole run of the program on the simulated chip with a trace, started
// from `settings` (none: no settings file), with the script's keys and,
// when given, a frequency handed to the loop at its first idle wait and
// the bursts that fail.
Outcome runProgram(const char* settings, ScriptedKeySource& script, std::optional<double> frequencyToSet = {},
                   std::set<int> failingBursts = {}) {
  TempDir dir;
  if (settings != nullptr) dir.write("vextral.dat", settings);
  TextScreen screen;
  RecordingDisplay display;
  PortOptions options;
  options.choice = PortChoice{"sim", ""};
  options.traceFile = dir.file("trace.vcd");
  std::optional<LinkPort> port(std::in_place, options);
  WatchedKeys keys(script);
  keys.frequencyToSet = frequencyToSet;

  Outcome outcome;
  {
    FaultingPort faulting(*port);
    faulting.failBursts(std::move(failingBursts));
    Program program(screen, display, keys, faulting, dir.path());
    keys.watch(program.commandLoop());
    outcome.status = program.run();
  }
  outcome.screen = image(screen);
  for (int address : {2, 5, 7, 8, 9}) outcome.registers.push_back(port->simulatedChip()->registerValue(address));
  outcome.bursts = port->simulatedChip()->bursts();
  port.reset();  // closes the trace
  outcome.trace = test::readText(dir.file("trace.vcd"));
  outcome.saved = test::readText(dir.file("vextral.dat"));
  outcome.idleAtWaits = keys.idleAtWaits;
  outcome.outcomes = keys.outcomes;
  EXPECT_FALSE(keys.frequencyToSet) << "the program never waited for a command";
  return outcome;
}

struct SetCase {
  const char* name;
  const char* typed;  // at the frequency prompt
  double fMHz;
  std::vector<std::vector<KeyCode>> after;  // batches of keys that follow
  CommandOutcome outcome = CommandOutcome::Done;
};

class FrequencySetTest : public ::testing::TestWithParam<SetCase> {};

TEST_P(FrequencySetTest, LeavesWhatTypingTheValueLeaves) {
  const SetCase& c = GetParam();
  ScriptedKeySource typing(keysFrom({"f", c.typed, keys::kEnter}), ScriptedKeySource::AtEnd::EndOfInput);
  ScriptedKeySource idle({}, ScriptedKeySource::AtEnd::EndOfInput);
  for (const auto& batch : c.after) {
    typing.then(batch);
    idle.then(batch);
  }
  const Outcome typed = runProgram(kDefaults, typing);
  const Outcome set = runProgram(kDefaults, idle, c.fMHz);

  EXPECT_EQ(set.status, typed.status);
  EXPECT_EQ(set.screen, typed.screen);
  EXPECT_EQ(set.registers, typed.registers);
  EXPECT_EQ(set.bursts, typed.bursts);
  EXPECT_EQ(set.trace, typed.trace);
  EXPECT_EQ(set.saved, typed.saved);
  EXPECT_EQ(typing.keysLeft(), 0u);
  EXPECT_EQ(idle.keysLeft(), 0u);
  EXPECT_EQ(set.outcomes, std::vector<CommandOutcome>{c.outcome});
}

INSTANTIATE_TEST_SUITE_P(
    Values, FrequencySetTest,
    ::testing::Values(SetCase{"Ordinary", "7.0503", 7.0503, {keysFrom({"x"})}},
                      SetCase{"Zero", "0", 0, {keysFrom({"x"})}},
                      SetCase{"AboveHalfTheClock", "70", 70, {keysFrom({"x"})}},
                      SetCase{"WiderThanItsMask", "12345.678", 12345.678, {keysFrom({"x"})}},
                      SetCase{"ThenArrowsAndEnter", "21.5", 21.5,
                              {keysFrom({keys::kRight, keys::kRight, keys::kEnter, "x"})}},
                      // f / fref just below 16384, the top of the tuning word's range.
                      SetCase{"TopOfTheTuningWord", "1638399.99", 1638399.99, {keysFrom({"x"})}}),
    [](const auto& info) { return std::string(info.param.name); });

// A set whose burst faults (f / fref beyond 16384, which the prompt refuses
// when it is typed): its source is told, and the recovery follows.
TEST(FrequencySet, FaultingBurstIsAnsweredAndRecovered) {
  ScriptedKeySource keys({}, ScriptedKeySource::AtEnd::EndOfInput);
  keys.then(keysFrom({"\r"})).then(keysFrom({"x"}));
  const Outcome set = runProgram(kDefaults, keys, 2e6);
  EXPECT_EQ(set.outcomes, std::vector<CommandOutcome>{CommandOutcome::Fault});
  EXPECT_EQ(set.status, 0);
  EXPECT_EQ(set.saved, kDefaults) << "the recovery put the defaults in place";
  EXPECT_EQ(keys.keysLeft(), 0u);
}

TEST(FrequencySet, ShowsTheValueAndSendsItAtOnce) {
  ScriptedKeySource keys({}, ScriptedKeySource::AtEnd::EndOfInput);
  keys.then(keysFrom({"x"}));
  const Outcome set = runProgram(kDefaults, keys, 7.0503);
  EXPECT_EQ(set.bursts, 2);
  EXPECT_EQ(set.registers.front(), static_cast<std::uint64_t>(281474976710656.0 * 7.0503 / 100));
  EXPECT_NE(set.screen.find("<1> f  =   7.050300 MHz"), std::string::npos);
  EXPECT_EQ(set.saved, "7.0503,9,100,0,888\r\n");
}

// Where the program waits for a key, and whether that wait is the command
// loop's wait for a command.
struct IdleCase {
  const char* name;
  const char* settings;  // nullptr: no settings file
  std::vector<std::vector<KeyCode>> batches;
  std::vector<bool> idleAtWaits;
  std::set<int> failingBursts = {};
};

class IdleWaitTest : public ::testing::TestWithParam<IdleCase> {};

TEST_P(IdleWaitTest, IsTheMainScreensWaitForACommandOnly) {
  const IdleCase& c = GetParam();
  ScriptedKeySource keys({}, ScriptedKeySource::AtEnd::EndOfInput);
  for (const auto& batch : c.batches) keys.then(batch);
  EXPECT_EQ(runProgram(c.settings, keys, {}, c.failingBursts).idleAtWaits, c.idleAtWaits);
  EXPECT_EQ(keys.keysLeft(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, IdleWaitTest,
    ::testing::Values(
        IdleCase{"MainScreen", kDefaults, {keysFrom({"x"})}, {true}},
        IdleCase{"AfterACommand", kDefaults, {keysFrom({keys::kRight}), keysFrom({"x"})}, {true, true}},
        IdleCase{"FrequencyPrompt", kDefaults, {keysFrom({"f"}), keysFrom({"7\r"}), keysFrom({"x"})},
                 {true, false, true}},
        IdleCase{"PortPrompt", kDefaults, {keysFrom({"p"}), keysFrom({"956\r"}), keysFrom({"x"})},
                 {true, false, true}},
        IdleCase{"HelpPages", kDefaults,
                 {keysFrom({keys::kF1}), keysFrom({" "}), keysFrom({keys::kEsc}), keysFrom({"x"})},
                 {true, false, false, true}},
        IdleCase{"PressAnyKey", nullptr, {keysFrom({"\r"}), keysFrom({"x"})}, {false, true}},
        // Enter sends bursts 2 and 4, which fail; the main screen after the
        // recovery sends burst 3.
        IdleCase{"FatalErrorScreen",
                 kDefaults,
                 {keysFrom({"\r"}), keysFrom({"\r"}), keysFrom({"\r"}), keysFrom({"z"})},
                 {true, false, true, false},
                 {2, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vextral::test
