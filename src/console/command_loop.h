#pragma once

#include <string>
#include <string_view>

#include "common/number_kind.h"
#include "common/panel_command.h"
#include "ui/key_source.h"

namespace vextral {

class ChipProgrammer;
class Keyboard;
class LineInput;
class MainScreen;
class TextScreen;
struct ProgramState;

// Takes the next command at one level, until an exit command: a command a
// remote endpoint has parked, else the next key on the main screen. It
// changes the state and asks the main screen to show it. Remote commands
// are carried out here and nowhere else, never inside the wait, and their
// outcome goes back to their source; a fault in one goes on to the error
// trap after its source has been told.
class CommandLoop {
 public:
  CommandLoop(TextScreen& screen, Keyboard& keyboard, LineInput& input, ProgramState& state,
              ChipProgrammer& chip, MainScreen& mainScreen);

  // Returns when an exit command is given; the caller saves and ends.
  void commandLoop();

  // Where commands other than keys come from; nullptr for none.
  void takeCommandsFrom(CommandSource* source) { commands_ = source; }
  void takeCommandsFrom(CommandSource& source) { commands_ = &source; }

  // The main screen drawn anew, with the step and the output stage set back.
  void rebuildScreen();

  // True while the loop waits for a command on the main screen; false on the
  // help pages, at a prompt, while a command runs and outside the loop.
  bool atIdleWait() const { return idle_; }

  // What the loop is doing, for the message of an error that ends the program.
  std::string_view activity() const { return activity_; }

 private:
  // False for an exit command.
  bool handle(const KeyCode& key);
  // The command carried out, from a key or another source. An arithmetic
  // fault in its burst raises ProgramError.
  void carryOut(const PanelCommand& command);
  void carryOutFromSource(const PanelCommand& command);
  void updateChip();
  // An entry of a double value into target, redisplayed by show.
  void doubleEntry(std::string_view activity, std::string_view prompt, double& target,
                   void (MainScreen::*show)());
  void portAddressEntry();
  void attenuationEntry();
  double readEntry(std::string_view prompt, NumberKind kind);

  TextScreen& screen_;
  Keyboard& keyboard_;
  LineInput& input_;
  ProgramState& state_;
  ChipProgrammer& chip_;
  MainScreen& mainScreen_;
  CommandSource* commands_ = nullptr;
  std::string activity_ = "command loop";
  bool idle_ = false;
};

}  // namespace vextral
