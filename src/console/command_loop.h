#pragma once

#include <string>
#include <string_view>

#include "common/number_kind.h"
#include "ui/key_source.h"

namespace vextral {

class ChipProgrammer;
class Keyboard;
class LineInput;
class MainScreen;
class TextScreen;
struct ProgramState;

// Turns each key on the main screen into a command, until an exit command.
// It changes the state and asks the main screen to show it.
class CommandLoop {
 public:
  CommandLoop(TextScreen& screen, Keyboard& keyboard, LineInput& input, ProgramState& state,
              ChipProgrammer& chip, MainScreen& mainScreen);

  // Returns when an exit command is given; the caller saves and ends.
  void commandLoop();

  // The main screen drawn anew, with the step and the output stage set back.
  void rebuildScreen();

  // A new output frequency carried out as the frequency entry does once the
  // value is typed: redisplayed, then sent in a burst. An arithmetic fault
  // raises ProgramError as the entry's burst does.
  void setOutputFrequency(double fMHz);

  // True while the loop waits for a command on the main screen; false on the
  // help pages, at a prompt, while a command runs and outside the loop.
  bool atIdleWait() const { return idle_; }

  // What the loop is doing, for the message of an error that ends the program.
  std::string_view activity() const { return activity_; }

 private:
  // False for an exit command.
  bool handle(const KeyCode& key);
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
  std::string activity_ = "command loop";
  bool idle_ = false;
};

}  // namespace vextral
