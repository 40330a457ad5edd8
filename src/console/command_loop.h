#pragma once

#include <string>
#include <string_view>

#include "ui/key_source.h"
#include "ui/number_kind.h"

namespace vextral {

class ChipProgrammer;
class Keyboard;
class LineInput;
class MainScreen;
class TextScreen;
struct Settings;

// Turns each key on the main screen into a command, until an exit command.
class CommandLoop {
 public:
  CommandLoop(TextScreen& screen, Keyboard& keyboard, LineInput& input, Settings& settings,
              double& fstep, ChipProgrammer& chip, MainScreen& mainScreen);

  // Returns when an exit command is given; the caller saves and ends.
  void commandLoop();

  // What the loop is doing, for the message of an error that ends the program.
  std::string_view activity() const { return activity_; }

 private:
  // False for an exit command.
  bool handle(const KeyCode& key);
  void updateChip();
  // An entry of a double value into target, redisplayed through mask.
  void doubleEntry(std::string_view activity, std::string_view prompt, double& target, int row, int column,
                   std::string_view mask);
  void portAddressEntry();
  void attenuationEntry();
  double readEntry(std::string_view prompt, NumberKind kind);
  void redisplay(int row, int column, std::string_view mask, double value, NumberKind kind);
  void showStep();

  TextScreen& screen_;
  Keyboard& keyboard_;
  LineInput& input_;
  Settings& settings_;
  double& fstep_;
  ChipProgrammer& chip_;
  MainScreen& mainScreen_;
  std::string activity_ = "command loop";
};

}  // namespace vextral
