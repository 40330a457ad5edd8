#pragma once

#include <SDL2/SDL_keyboard.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ui/key_source.h"

namespace vextral {

// SDL reports a typed character twice: as a key press and, once the keyboard
// layout has been applied, as text. Characters are taken from the text, the
// other keys from the press, so each key gives one code, in the order typed.

// The code of a pressed key that types no character: the function, cursor
// and page keys (the keypad ones with Num Lock off), Ins, Del, Enter, Tab,
// Backspace, Esc and the Ctrl+ keys. Nothing for a key that types text, or
// has no code.
std::optional<KeyCode> keyCodeOfKeyPress(SDL_Keycode key, std::uint16_t modifiers);

// One code per character of typed UTF-8 text, its code page 437 character;
// characters that code page 437 lacks are dropped.
std::vector<KeyCode> keyCodesOfText(std::string_view utf8);

}  // namespace vextral
