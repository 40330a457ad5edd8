#pragma once

#include <unordered_map>

#include "ui/key_source.h"

namespace vextral {

// The key codes of the keys curses reports by number: the function keys,
// the editing keys plain and with Shift, Alt or Ctrl, Enter, Backspace and
// Shift+Tab. The modified editing keys are taken as the terminal describes
// them and as xterm-like terminals send them, teaching curses the sequences
// it does not know. Called with the terminal's curses screen selected.
std::unordered_map<int, KeyCode> learnCursesKeys();

// True for a terminfo string the terminal has.
bool isCapability(const char* value);

}  // namespace vextral
