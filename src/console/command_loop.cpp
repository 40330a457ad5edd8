#include "console/command_loop.h"

#include "common/checked_math.h"
#include "common/settings.h"
#include "console/help_pages.h"
#include "console/main_screen.h"
#include "link/chip_programmer.h"
#include "ui/keyboard.h"
#include "ui/line_input.h"
#include "ui/masked_number.h"
#include "ui/text_screen.h"

namespace vextral {

namespace {

constexpr int kValueColour = 7;
constexpr int kInactiveColour = 8;
constexpr int kPromptColour = 14;
constexpr int kPromptRow = 19;
constexpr int kPromptColumn = 10;

constexpr double kMaxStepKHz = 10000;
// The lower limit is the single-precision 0.001, for the test and the value.
constexpr double kMinStepKHz = static_cast<double>(0.001f);

constexpr std::string_view kFrequencyMask = "####.###### MHz";
constexpr std::string_view kStepMask = "#####.### kHz";
constexpr std::string_view kAttMask = "####.# dB";

}  // namespace

CommandLoop::CommandLoop(TextScreen& screen, Keyboard& keyboard, LineInput& input,
                         Settings& settings, double& fstep, ChipProgrammer& chip,
                         MainScreen& mainScreen)
    : screen_(screen),
      keyboard_(keyboard),
      input_(input),
      settings_(settings),
      fstep_(fstep),
      chip_(chip),
      mainScreen_(mainScreen) {}

void CommandLoop::commandLoop() {
  for (;;) {
    activity_ = "command loop";
    KeyCode key;
    try {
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

bool CommandLoop::handle(const KeyCode& key) {
  const std::string last = lastChar(key);
  if (last == ";") {
    activity_ = "help pages";
    try {
      showHelp(screen_, keyboard_);
    } catch (const CloseRequested&) {
      return false;  // nothing is half done on the help pages: save and end
    }
    mainScreen_.rebuildScreen();
    updateChip();
  } else if (key == "l") {
    chip_.toggleSinc();
    updateChip();
  } else if (key == "1" || key == "f") {
    doubleEntry("frequency entry", "f  / MHz : ", settings_.f, 10, 18, kFrequencyMask);
    updateChip();
  } else if (key == "s") {
    doubleEntry("step entry", "step / kHz : ", fstep_, 23, 20, kStepMask);
    updateChip();
  } else if (key == "3" || key == "r") {
    doubleEntry("reference entry", "fref / MHz : ", settings_.fref, 13, 18, kFrequencyMask);
    updateChip();
  } else if (key == "4" || key == "i") {
    doubleEntry("IF entry", "IF / MHz : ", settings_.fi, 14, 43, kFrequencyMask);
    updateChip();
  } else if (key == "5" || key == "p") {
    portAddressEntry();
  } else if (key == "6" || key == "a") {
    attenuationEntry();
    updateChip();
  } else if (last == "M") {
    activity_ = "frequency up";
    settings_.f = checkedResult(settings_.f + fstep_ / 1000);
    if (settings_.f > settings_.fref / 2) settings_.f = settings_.fref / 2;
    updateChip();
  } else if (last == "K") {
    activity_ = "frequency down";
    settings_.f = checkedResult(settings_.f - fstep_ / 1000);
    if (settings_.f < 0) settings_.f = 0;
    updateChip();
  } else if (last == "H") {
    activity_ = "step up";
    fstep_ = checkedResult(fstep_ * 10);
    if (fstep_ > kMaxStepKHz) fstep_ = kMaxStepKHz;
    showStep();
  } else if (last == "P") {
    activity_ = "step down";
    fstep_ = fstep_ / 10;
    if (fstep_ < kMinStepKHz) fstep_ = kMinStepKHz;
    showStep();
  } else if (last == "\r") {
    updateChip();
  } else if (key == "x" || last == "A") {
    return false;
  }
  return true;
}

void CommandLoop::updateChip() {
  activity_ = "chip programming";
  chip_.updateChip();
}

double CommandLoop::readEntry(std::string_view prompt, NumberKind kind) {
  screen_.setColor(kPromptColour);
  screen_.moveCursor(kPromptRow, kPromptColumn);
  const double value = input_.readNumber(prompt, kind);
  screen_.setColor(kValueColour);
  return value;
}

void CommandLoop::redisplay(int row, int column, std::string_view mask, double value,
                            NumberKind kind) {
  screen_.moveCursor(row, column);
  writeMasked(screen_, mask, value, kind);
}

void CommandLoop::showStep() {
  screen_.setColor(kValueColour);
  redisplay(23, 20, kStepMask, fstep_, NumberKind::Double);
}

void CommandLoop::doubleEntry(std::string_view activity, std::string_view prompt, double& target, int row,
                              int column, std::string_view mask) {
  activity_ = activity;
  target = readEntry(prompt, NumberKind::Double);
  redisplay(row, column, mask, target, NumberKind::Double);
}

void CommandLoop::portAddressEntry() {
  activity_ = "port-address entry";
  settings_.lptAddr = static_cast<std::int16_t>(readEntry("LPT-addr. : ", NumberKind::Int16));
  redisplay(16, 23, "     =#### ", settings_.lptAddr, NumberKind::Int16);
  mainScreen_.clearPromptLine();
}

void CommandLoop::attenuationEntry() {
  activity_ = "attenuation entry";
  float att = static_cast<float>(readEntry("Att / dB  : ", NumberKind::Single));
  if (att < 0) att = -att;
  settings_.att = att;
  redisplay(10, 69, kAttMask, settings_.att, NumberKind::Single);
  if (chip_.sincOn == 1) {
    // The attenuation has no effect with the inverse sinc on: show it greyed.
    screen_.setColor(kInactiveColour);
    redisplay(10, 69, kAttMask, settings_.att, NumberKind::Single);
    screen_.setColor(kValueColour);
  }
}

}  // namespace vextral
