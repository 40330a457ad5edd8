#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/number_kind.h"
#include "common/panel_command.h"
#include "ui/key_source.h"

namespace vextral {

class ChipProgrammer;
enum class ProgrammedEntry;
class Keyboard;
class LineInput;
class MainScreen;
class TextScreen;
struct ProgramState;
struct Settings;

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

  // Where the loop's notes for the operator go (the status line): why a
  // typed value was refused; nothing once a value is taken or the next key
  // comes on the main screen.
  void onNotice(std::function<void(std::string_view)> notice) { notice_ = std::move(notice); }

 private:
  // The main screen drawn anew as it stood, after the help pages: the step
  // and the output stage stay as they were.
  void redrawScreen();
  // False for an exit command.
  bool handle(const KeyCode& key);
  // The command carried out, from a key or another source. An arithmetic
  // fault in its burst raises ProgramError.
  void carryOut(const PanelCommand& command);
  void carryOutFromSource(const PanelCommand& command);
  void updateChip();
  // The output an arrow key moved it to, sent; where the chip cannot be
  // programmed with it (a step in the other direction can carry the output
  // past the clock, a huge IF past the arithmetic), the output stays and
  // the status line says why.
  void moveFrequency(double fMHz);
  // The step typed at its prompt; a step the arrows' arithmetic cannot take
  // is refused there.
  void stepEntry();
  // A setting the chip is programmed with, typed at its prompt: a value it
  // cannot be programmed with is refused there.
  void settingEntry(std::string_view activity, std::string_view prompt, ProgrammedEntry entry,
                    double Settings::*field, void (MainScreen::*show)());
  // True when there is no refusal (""); otherwise it goes to the status
  // line.
  bool acceptedUnless(const std::string& refusal);
  // True when the settings with a typed value in place can be programmed;
  // otherwise the reason goes to the status line.
  bool programmable(ProgrammedEntry entry, const Settings& proposed);
  // The prompt's check of a value typed for field, as programmable() says.
  std::function<bool(double)> programmableAs(ProgrammedEntry entry, double Settings::*field);
  void portAddressEntry();
  void attenuationEntry();
  double readEntry(std::string_view prompt, NumberKind kind, const std::function<bool(double)>& acceptable = {});

  TextScreen& screen_;
  Keyboard& keyboard_;
  LineInput& input_;
  ProgramState& state_;
  ChipProgrammer& chip_;
  MainScreen& mainScreen_;
  std::function<void(std::string_view)> notice_;
  CommandSource* commands_ = nullptr;
  std::string activity_ = "command loop";
  bool idle_ = false;
};

}  // namespace vextral
