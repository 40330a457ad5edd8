#include "console/command_loop.h"

#include <variant>

#include "common/program_state.h"
#include "console/arrow_steps.h"
#include "console/help_pages.h"
#include "console/main_screen.h"
#include "console/programming_reason.h"
#include "link/chip_programmer.h"
#include "ui/keyboard.h"
#include "ui/line_input.h"

namespace vextral {

namespace {

constexpr double kInitialStepKHz = 1000;

// The attenuation entry stores the magnitude of what is typed.
float storedAttenuation(double typed) {
  float att = static_cast<float>(typed);
  if (att < 0) att = -att;
  return att;
}

// One row per kind of command, for std::visit.
template <class... Row>
struct Rows : Row... {
  using Row::operator()...;
};
template <class... Row>
Rows(Row...) -> Rows<Row...>;

// Marks the wait for a command, however it is left.
class IdleWait {
 public:
  explicit IdleWait(bool& idle) : idle_(idle) { idle_ = true; }
  ~IdleWait() { idle_ = false; }
  IdleWait(const IdleWait&) = delete;
  IdleWait& operator=(const IdleWait&) = delete;

 private:
  bool& idle_;
};

}  // namespace

CommandLoop::CommandLoop(TextScreen& screen, Keyboard& keyboard, LineInput& input, ProgramState& state,
                         ChipProgrammer& chip, MainScreen& mainScreen)
    : screen_(screen), keyboard_(keyboard), input_(input), state_(state), chip_(chip), mainScreen_(mainScreen) {}

void CommandLoop::commandLoop() {
  for (;;) {
    activity_ = "command loop";
    // A command parked in the last wait comes before the keys typed since:
    // it was taken while the main screen was idle, and is carried out there.
    if (commands_ != nullptr) {
      if (std::optional<PanelCommand> command = commands_->takeCommand()) {
        carryOutFromSource(*command);
        continue;
      }
    }
    KeyCode key;
    try {
      const IdleWait idle(idle_);
      key = keyboard_.pollKey();
      if (key.empty()) {
        // Nothing waiting: sleep until a key arrives rather than spin a core.
        keyboard_.waitUntilKeyWaiting();
        continue;
      }
    } catch (const CloseRequested&) {
      // Closing the window while the loop waits for a command is the exit
      // command; a close while a value is typed ends without saving.
      return;
    }
    if (!handle(key)) return;
  }
}

void CommandLoop::rebuildScreen() {
  state_.fstep = kInitialStepKHz;
  state_.output.reset();
  mainScreen_.rebuildScreen();
}

void CommandLoop::redrawScreen() {
  mainScreen_.rebuildScreen();
  if (state_.output.sincOn == 1) mainScreen_.showOutputStage(state_.output.sincOn);
}

void CommandLoop::carryOut(const PanelCommand& command) {
  std::visit(Rows{
                 [this](const SetOutputFrequency& set) {
                   state_.settings.f = set.fMHz;
                   mainScreen_.showFrequency();
                   updateChip();
                 },
                 [this](const SetAttenuation& set) {
                   state_.settings.att = set.att;
                   mainScreen_.showAttenuation(state_.output.sincOn);
                   updateChip();
                 },
             },
             command);
}

void CommandLoop::carryOutFromSource(const PanelCommand& command) {
  try {
    carryOut(command);
  } catch (...) {
    // The client is not left waiting; the error goes on to the trap.
    commands_->completeCommand(CommandOutcome::Fault);
    throw;
  }
  commands_->completeCommand(CommandOutcome::Done);
}

bool CommandLoop::handle(const KeyCode& key) {
  // A note stays on the status line until the operator's next key here.
  if (notice_) notice_("");
  Settings& settings = state_.settings;
  double& fstep = state_.fstep;
  const std::string last = lastChar(key);
  if (last == ";") {
    activity_ = "help pages";
    try {
      showHelp(screen_, keyboard_);
    } catch (const CloseRequested&) {
      return false;  // nothing is half done on the help pages: save and end
    }
    redrawScreen();
    updateChip();
  } else if (key == "l") {
    state_.output.toggleSinc();
    mainScreen_.showOutputStage(state_.output.sincOn);
    updateChip();
  } else if (key == "1" || key == "f") {
    activity_ = "frequency entry";
    carryOut(SetOutputFrequency{
        readEntry("f  / MHz : ", NumberKind::Double, programmableAs(ProgrammedEntry::frequency, &Settings::f))});
  } else if (key == "s") {
    stepEntry();
    updateChip();
  } else if (key == "3" || key == "r") {
    settingEntry("reference entry", "fref / MHz : ", ProgrammedEntry::reference, &Settings::fref,
                 &MainScreen::showReference);
    updateChip();
  } else if (key == "4" || key == "i") {
    settingEntry("IF entry", "IF / MHz : ", ProgrammedEntry::intermediateFrequency, &Settings::fi,
                 &MainScreen::showIntermediateFrequency);
    updateChip();
  } else if (key == "5" || key == "p") {
    portAddressEntry();
  } else if (key == "6" || key == "a") {
    attenuationEntry();
  } else if (last == "M") {
    activity_ = "frequency up";
    moveFrequency(frequencyUp(settings.f, fstep, settings.fref));
  } else if (last == "K") {
    activity_ = "frequency down";
    moveFrequency(frequencyDown(settings.f, fstep));
  } else if (last == "H") {
    activity_ = "step up";
    fstep = stepUp(fstep);
    mainScreen_.showStep();
  } else if (last == "P") {
    activity_ = "step down";
    fstep = stepDown(fstep);
    mainScreen_.showStep();
  } else if (last == "\r") {
    updateChip();
  } else if (key == "x" || last == "A") {
    return false;
  }
  return true;
}

void CommandLoop::moveFrequency(double fMHz) {
  if (!acceptedUnless(arrowRefusal(state_.settings, fMHz))) return;
  state_.settings.f = fMHz;
  updateChip();
}

void CommandLoop::updateChip() {
  activity_ = "chip programming";
  chip_.updateChip();
}

// The typed value; the field that shows it makes the value colour current
// again.
double CommandLoop::readEntry(std::string_view prompt, NumberKind kind,
                              const std::function<bool(double)>& acceptable) {
  mainScreen_.placePrompt();
  return input_.readNumber(prompt, kind, acceptable);
}

bool CommandLoop::acceptedUnless(const std::string& refusal) {
  if (notice_) notice_(refusal);
  return refusal.empty();
}

bool CommandLoop::programmable(ProgrammedEntry entry, const Settings& proposed) {
  return acceptedUnless(entryRefusal(entry, proposed));
}

std::function<bool(double)> CommandLoop::programmableAs(ProgrammedEntry entry, double Settings::*field) {
  return [this, entry, field](double value) {
    Settings proposed = state_.settings;
    proposed.*field = value;
    return programmable(entry, proposed);
  };
}

void CommandLoop::settingEntry(std::string_view activity, std::string_view prompt, ProgrammedEntry entry,
                               double Settings::*field, void (MainScreen::*show)()) {
  activity_ = activity;
  state_.settings.*field = readEntry(prompt, NumberKind::Double, programmableAs(entry, field));
  (mainScreen_.*show)();
}

void CommandLoop::stepEntry() {
  activity_ = "step entry";
  state_.fstep = readEntry("step / kHz : ", NumberKind::Double,
                           [&](double fstep) { return acceptedUnless(stepRefusal(fstep)); });
  mainScreen_.showStep();
}

void CommandLoop::portAddressEntry() {
  activity_ = "port-address entry";
  state_.settings.lptAddr = static_cast<std::int16_t>(readEntry("LPT-addr. : ", NumberKind::Int16));
  mainScreen_.showPortAddress();
  mainScreen_.clearPromptLine();
}

void CommandLoop::attenuationEntry() {
  activity_ = "attenuation entry";
  const float att = storedAttenuation(readEntry("Att / dB  : ", NumberKind::Single, [&](double typed) {
    Settings proposed = state_.settings;
    proposed.att = storedAttenuation(typed);
    return programmable(ProgrammedEntry::attenuation, proposed);
  }));
  carryOut(SetAttenuation{att});
}

}  // namespace vextral
