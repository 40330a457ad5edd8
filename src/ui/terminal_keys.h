#pragma once

#include <optional>

#include "ui/key_source.h"

namespace vextral {

// The cursor and editing block of a PC keyboard (Centre is keypad 5 with
// Num Lock off).
enum class EditingKey { Home, Up, PageUp, Left, Centre, Right, End, Down, PageDown, Insert, Delete };

// Modifier bits as terminals number them in their key sequences, where the
// parameter is 1 + the bits: 2 Shift, 3 Alt, 5 Ctrl, ...
enum KeyModifier : unsigned { kShift = 1, kAlt = 2, kControl = 4 };

// What a key that no table names reports: distinct from every other code.
inline const KeyCode kUnknownKeyCode{'\0', '\xff'};

// The key code of a terminal function key numbered as curses numbers them:
// F1-F12, then F13-F24 Shift+F1-F12, F25-F36 Ctrl, F37-F48 Ctrl+Shift,
// F49-F60 Alt and F61-F63 Alt+Shift. Keys the PC keyboard has give its scan
// codes; the others get codes of their own.
KeyCode functionKeyCode(int number);

// The key code of an editing key with modifier bits, as the PC keyboard
// reports it where it has that combination.
KeyCode editingKeyCode(EditingKey key, unsigned modifiers);

// The key code of a character typed on the terminal: the code page 437
// character that shows it, so that what is typed is what shows. DEL and
// Ctrl+H are Backspace (8); a character code page 437 cannot show gives
// nothing.
std::optional<KeyCode> characterKeyCode(char32_t ch);

}  // namespace vextral
