/*
 * Turns SDL's key presses and typed text into the program's key codes, with modifiers and function
 * keys numbered as a terminal does. The work is split between two kinds of event:
 * keyCodeOfKeyPress answers for function, editing and control keys, and keyCodesOfText for the
 * characters the keyboard layout produces. A letter pressed without Ctrl therefore gives nothing
 * as a key press; if both functions answered for it, it would be entered twice.
 */
#include "ui/window/window_keys.h"

#include <utility>

#include "ui/key_codes.h"
#include "ui/terminal_keys.h"
#include "ui/window/utf8.h"

namespace vextral {

namespace {

constexpr std::pair<SDL_Keycode, EditingKey> kEditingKeys[] = {
    {SDLK_HOME, EditingKey::Home},         {SDLK_UP, EditingKey::Up},
    {SDLK_PAGEUP, EditingKey::PageUp},     {SDLK_LEFT, EditingKey::Left},
    {SDLK_RIGHT, EditingKey::Right},       {SDLK_END, EditingKey::End},
    {SDLK_DOWN, EditingKey::Down},         {SDLK_PAGEDOWN, EditingKey::PageDown},
    {SDLK_INSERT, EditingKey::Insert},     {SDLK_DELETE, EditingKey::Delete},
};

// With Num Lock off the keypad is the editing block of the older keyboards.
constexpr std::pair<SDL_Keycode, EditingKey> kKeypadEditingKeys[] = {
    {SDLK_KP_7, EditingKey::Home},     {SDLK_KP_8, EditingKey::Up},
    {SDLK_KP_9, EditingKey::PageUp},   {SDLK_KP_4, EditingKey::Left},
    {SDLK_KP_5, EditingKey::Centre},   {SDLK_KP_6, EditingKey::Right},
    {SDLK_KP_1, EditingKey::End},      {SDLK_KP_2, EditingKey::Down},
    {SDLK_KP_3, EditingKey::PageDown}, {SDLK_KP_0, EditingKey::Insert},
    {SDLK_KP_PERIOD, EditingKey::Delete},
};

// Ctrl with the keys whose control character is not a letter's.
constexpr std::pair<SDL_Keycode, char32_t> kCtrlCharacters[] = {
    {SDLK_2, 0},           {SDLK_SPACE, 0},        {SDLK_LEFTBRACKET, 27},
    {SDLK_BACKSLASH, 28},  {SDLK_RIGHTBRACKET, 29}, {SDLK_6, 30},
    {SDLK_MINUS, 31},
};

// SDL's modifier state as the terminal numbers modifiers. AltGr is a
// layout's third level, not Alt.
unsigned modifierBits(std::uint16_t modifiers) {
  unsigned bits = 0;
  // Each KMOD mask covers the left and the right key, so either one sets the bit.
  if (modifiers & KMOD_SHIFT) bits |= kShift;
  if (modifiers & KMOD_ALT) bits |= kAlt;
  if (modifiers & KMOD_CTRL) bits |= kControl;
  return bits;
}

// F1-F12 in the terminal's numbering: F13-F24 with Shift, F25-F36 with
// Ctrl, F37-F48 with Ctrl+Shift, F49-F60 with Alt, F61 on with Alt+Shift.
int functionKeyNumber(int key, unsigned bits) {
  int bank = 0;
  // Ctrl is tested first and hides Alt: Ctrl+Alt+F1 is 2 * 12 + 1 = 25, the same as Ctrl+F1.
  // Shift+F3 is 12 + 3 = 15.
  if (bits & kControl) {
    bank = (bits & kShift) ? 3 : 2;
  } else if (bits & kAlt) {
    bank = (bits & kShift) ? 5 : 4;
  } else if (bits & kShift) {
    bank = 1;
  }
  return bank * 12 + key;
}

// Gives 1 to 12, or 0 for a key outside F1-F12, which the caller's condition takes as no function
// key.
int functionKeyIndex(SDL_Keycode key) {
  if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<int>(key - SDLK_F1) + 1;
  return 0;
}

}  // namespace

std::optional<KeyCode> keyCodeOfKeyPress(SDL_Keycode key, std::uint16_t modifiers) {
  const unsigned bits = modifierBits(modifiers);
  // Ctrl held together with AltGr makes no control character, as the layout may be using the pair
  // to type one. The control bit stays in bits for the function and editing keys.
  const bool ctrl = (bits & kControl) && !(modifiers & KMOD_MODE);

  if (const int function = functionKeyIndex(key)) return functionKeyCode(functionKeyNumber(function, bits));
  for (const auto& [sdlKey, editing] : kEditingKeys) {
    if (key == sdlKey) return editingKeyCode(editing, bits);
  }
  // With Num Lock on, the keypad digits match nothing here and arrive as text instead.
  if (!(modifiers & KMOD_NUM)) {
    for (const auto& [sdlKey, editing] : kKeypadEditingKeys) {
      if (key == sdlKey) return editingKeyCode(editing, bits);
    }
  }
  // Enter, Backspace, Tab and Esc give the same code whatever modifiers are held, since they are
  // settled before the Ctrl test below.
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return KeyCode(keys::kEnter);
    case SDLK_BACKSPACE:
      return KeyCode(keys::kBackspace);
    case SDLK_TAB:
      return KeyCode{'\t'};
    case SDLK_ESCAPE:
      return KeyCode(keys::kEsc);
    case SDLK_PAUSE:
      if (ctrl) return KeyCode(keys::kCtrlBreak);
      return std::nullopt;
    default:
      break;
  }
  if (!ctrl) return std::nullopt;
  // SDL names a letter key by its lower-case character even with Shift held, so Ctrl+C is 'c' -
  // 'a' + 1 = 3 either way.
  if (key >= SDLK_a && key <= SDLK_z) return characterKeyCode(static_cast<char32_t>(key - SDLK_a + 1));
  for (const auto& [sdlKey, control] : kCtrlCharacters) {
    if (key == sdlKey) return characterKeyCode(control);
  }
  return std::nullopt;
}

std::vector<KeyCode> keyCodesOfText(std::string_view utf8) {
  std::vector<KeyCode> codes;
  std::size_t at = 0;
  while (at < utf8.size()) {
    const auto codePoint = nextUtf8(utf8, at);
    // The position has already moved past the bad byte, so skipping it loses nothing that follows.
    if (!codePoint) continue;
    // A character without a key code is dropped, and the rest of the text still goes through in
    // order.
    if (auto code = characterKeyCode(*codePoint)) codes.push_back(std::move(*code));
  }
  return codes;
}

}  // namespace vextral
