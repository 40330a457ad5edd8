#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/program_state.h"
#include "console/command_loop.h"
#include "console/error_trap.h"
#include "console/main_screen.h"
#include "console/settings_file.h"
#include "link/burst_monitor.h"
#include "link/chip_programmer.h"
#include "link/serial_link.h"
#include "ui/keyboard.h"
#include "ui/line_input.h"
#include "ui/panel_frame.h"

namespace vextral {

class DataPort;
class Display;
class KeySource;
class TextScreen;

// What a run with no operator (a service) is told instead of shown, and
// does instead of asking.
struct Unattended {
  // The settings file was read.
  std::function<void(const Settings&)> loaded;
  // The settings file could not be used (why: "not found", ...): the run
  // goes on at once with the recovery's defaults.
  std::function<void(const std::string& why, const Settings&)> defaulted;
  // A later error was taken by the error trap (cause: what the status line
  // says, "vextral.dat: reference clock 0 cannot be programmed"): the run
  // goes on at once with the recovery's values.
  std::function<void(const std::string& cause, const Settings&)> recovered;
};

// The program's lifecycle over its platform seams: load the settings, set up
// and draw the main screen, program the chip, run the commands, save. The
// first error of a run goes to the recovery path; a later one ends the run.
// Every burst is read back from the bytes that go to the port, for the chip
// view of the frame that shows the burst.
class Program {
 public:
  Program(TextScreen& screen, Display& display, KeySource& keys, DataPort& port,
          std::filesystem::path directory);

  // From now on nothing waits for an operator: the recovery is told, not
  // shown and answered.
  void runUnattended(Unattended unattended) { unattended_ = std::move(unattended); }

  // Runs to the end; returns the exit status.
  int run();

  // The message of the error that ended the run, empty when none did.
  const std::string& fatalMessage() const { return fatalMessage_; }

  const Settings& settings() const { return state_.settings; }

  // Whether the operator sees the screen; see Display::showsScreen.
  bool screenShown() const;

  // The loop that takes the commands, for a source of commands other than
  // the keyboard; see CommandLoop::atIdleWait.
  CommandLoop& commandLoop() { return commandLoop_; }

  // The one way out to the display, where the port line and the chip view
  // are set.
  FramePresenter& frames() { return frames_; }

  // The program's one wait, where event sources other than the keyboard
  // (the remote endpoints) are served while it waits for a key.
  EventWait& events() { return events_; }

 private:
  // Steps 2 to 7 of the lifecycle: from the closing of the settings file on.
  void runFromScreenSetUp();
  // Without an operator, tells the cause instead of asking.
  void recover(Recovery kind, const std::string& cause);
  int endWithError(const ProgramError& error);
  // What made the first error's recovery necessary, in the operator's words
  // ("vextral.dat: not found"), said before it changes the settings.
  std::string causeOf(const ProgramError& error) const;
  std::string location() const;

  TextScreen& screen_;
  const Display& display_;
  ProgramState state_;
  ErrorTrap errorTrap_;
  SettingsFile settingsFile_;
  EventWait events_;
  FramePresenter frames_;
  Keyboard keyboard_;
  LineInput input_;
  BurstMonitor monitor_;
  SerialLink link_;
  MainScreen mainScreen_;
  ChipProgrammer chip_;
  CommandLoop commandLoop_;
  std::string stage_;
  std::string fatalMessage_;
  std::optional<Unattended> unattended_;
};

}  // namespace vextral
