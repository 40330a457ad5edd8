/*
 * Takes one run from loading the settings to saving them. run() loads once, then
 * runFromScreenSetUp() draws the screen, programs the chip, runs the command loop and saves. A
 * ProgramError from one of these steps returns to run(), which recovers and goes through the
 * set-up again, or ends the run once the error trap is spent. stage_ ties the steps together: it
 * is kept current as they go, and the error path reads it to word the message and choose the
 * recovery.
 */
#include "console/program.h"

#include "common/program_error.h"
#include "console/chip_view.h"
#include "console/programming_reason.h"
#include "ui/display.h"
#include "ui/key_source.h"
#include "ui/text_screen.h"

namespace vextral {

namespace {

// Also compared with stage_ on the error path to choose the recovery and the wording, so these
// stages have to be set from their constants.
constexpr const char* kLoadStage = "settings load";
constexpr const char* kFirstBurstStage = "chip programming";
constexpr const char* kSaveStage = "settings save";

}  // namespace

bool Program::screenShown() const { return display_.showsScreen(); }

// Members are built in the order the header declares them, and later ones are handed earlier ones:
// frames_ goes to keyboard_, monitor_ to link_, link_ to chip_. Keep that order when adding a
// member.
Program::Program(TextScreen& screen, Display& display, KeySource& keys, DataPort& port,
                 std::filesystem::path directory)
    : screen_(screen),
      display_(display),
      settingsFile_(std::move(directory)),
      frames_(screen, display),
      keyboard_(frames_, keys, events_),
      input_(screen, keyboard_),
      monitor_(port),
      link_(monitor_, state_.settings),
      mainScreen_(screen, state_),
      chip_(link_, state_, mainScreen_),
      commandLoop_(screen, keyboard_, input_, state_, chip_, mainScreen_) {
  commandLoop_.onNotice([this](std::string_view notice) { frames_.setNotice(notice); });
  monitor_.onBurstEnd([this](const BurstReport& report) {
    frames_.setChipView(chipViewLine(report, state_.settings.f, state_.settings.fref));
  });
}

int Program::run() {
  try {
    bool loaded = false;
    for (;;) {
      try {
        if (!loaded) {
          // Set before the load, so after a failed load the next pass goes on with the recovered
          // values instead of reading the file again.
          loaded = true;
          stage_ = kLoadStage;
          errorTrap_.arm();
          settingsFile_.load(state_.settings);
          if (unattended_ && unattended_->loaded) unattended_->loaded(state_.settings);
        }
        runFromScreenSetUp();
        return 0;
      } catch (const ProgramError& error) {
        if (!errorTrap_.spend()) return endWithError(error);
        // On the status line with the message screen, until the next key on
        // the main screen.
        const std::string cause = causeOf(error);
        frames_.setNotice(cause);
        // A failed save says nothing against the values, so they are kept for the next exit to
        // save.
        const Recovery kind = stage_ == kSaveStage ? Recovery::keepValues : Recovery::defaults;
        try {
          // Needs the cause worded beforehand, since it can overwrite both stage_ and the settings
          // the text is built from.
          recover(kind, cause);
        } catch (const ProgramError& later) {
          return endWithError(later);
        }
      }
    }
  } catch (const ProgramExit& exit) {
    // A ProgramExit skips the save in runFromScreenSetUp(), so its thrower has to see to that
    // first, as ServiceKeys::poll does through Service::stop.
    keyboard_.presentIfChanged();
    return exit.status;
  }
}

void Program::runFromScreenSetUp() {
  stage_ = "screen set-up";
  mainScreen_.setUpScreen();
  commandLoop_.rebuildScreen();
  stage_ = kFirstBurstStage;
  chip_.updateChip();
  // Empty while commands run, so location() names the command loop's current activity instead.
  stage_.clear();
  commandLoop_.commandLoop();
  stage_ = kSaveStage;
  settingsFile_.save(state_.settings);
  keyboard_.presentIfChanged();
}

void Program::recover(Recovery kind, const std::string& cause) {
  if (!unattended_) {
    stage_ = "error recovery";
    recoverSettings(state_.settings, kind, screen_, input_);
    return;
  }
  const bool atLoad = stage_ == kLoadStage;
  applyRecovery(state_.settings, kind);
  if (atLoad) {
    if (unattended_->defaulted) unattended_->defaulted(settingsFile_.loadProblem(), state_.settings);
  } else if (unattended_->recovered) {
    unattended_->recovered(cause, state_.settings);
  }
}

std::string Program::causeOf(const ProgramError& error) const {
  const std::string file(SettingsFile::kFileName);
  if (stage_ == kLoadStage) return file + ": " + settingsFile_.loadProblem();
  if (stage_ == kSaveStage) return file + ": not saved (" + error.what() + "); the next exit tries again";
  // The trap is still armed, so the first burst programs what the file held.
  if (stage_ == kFirstBurstStage) {
    if (const std::string fault = fileSettingsFault(state_.settings); !fault.empty()) return file + ": " + fault;
  }
  return error.what() + (" in " + location()) + "; default values used";
}

std::string Program::location() const {
  return stage_.empty() ? std::string(commandLoop_.activity()) : stage_;
}

int Program::endWithError(const ProgramError& error) {
  constexpr int kErrorStatus = 255;
  fatalMessage_ = error.what() + std::string(" in ") + location();
  if (screen_.cursorColumn() != 1) screen_.endLine();
  screen_.writeLine(fatalMessage_);
  if (!keyboard_.isRedirected()) {
    screen_.writeLine("Hit any key to return to system");
    // A key typed before the error must not dismiss the message unread.
    keyboard_.discardTypeahead();
    try {
      keyboard_.waitKey();
    } catch (const ProgramError&) {
      // The keyboard has gone as well; the program ends all the same.
    } catch (const CloseRequested&) {
      // Closing the window answers the prompt: the error status stands.
    }
  }
  keyboard_.presentIfChanged();
  return kErrorStatus;
}

}  // namespace vextral
