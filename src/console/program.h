#pragma once

#include <filesystem>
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

// The program's lifecycle over its platform seams: load the settings, set up
// and draw the main screen, program the chip, run the commands, save. The
// first error of a run goes to the recovery path; a later one ends the run.
// Every burst is read back from the bytes that go to the port, for the chip
// view of the frame that shows the burst.
class Program {
 public:
  Program(TextScreen& screen, Display& display, KeySource& keys, DataPort& port,
          std::filesystem::path directory);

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
};

}  // namespace vextral
