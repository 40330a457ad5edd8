/*
 * Checks the two translations from SDL input to key codes, without opening a window. A table
 * drives keyCodeOfKeyPress() with a key and its modifiers, one test per row; keyCodesOfText() is
 * given UTF-8 text directly. The two must not overlap: a press that will be followed by text gives
 * no code, or the character would arrive twice.
 */
#include "ui/window/window_keys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui/key_codes.h"
#include "ui/terminal_keys.h"

namespace vextral {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One table row. The name becomes part of the test's name, so it must be unique and hold only
// letters, digits or underscores. An empty code means that the press gives nothing, either because
// text follows, as for a plain letter, or because the key has no code alone, as for Shift.
struct KeyPress {
  const char* name;
  SDL_Keycode key;
  std::uint16_t modifiers;
  std::optional<KeyCode> code;
};

// A literal passed here ends at its first zero byte, so codes that contain one are built by other
// means.
KeyCode code(std::string_view text) { return KeyCode(text); }
// A zero byte followed by the scan code. Codes above 127, such as 136 for Shift+F12, keep their
// bit pattern in the cast even where char is signed.
KeyCode extended(int scanCode) { return KeyCode{'\0', static_cast<char>(scanCode)}; }

// What the window gives for each key is what the terminal gives for it.
const KeyPress kKeyPresses[] = {
    {"F1", SDLK_F1, KMOD_NONE, code(keys::kF1)},
    {"F7", SDLK_F7, KMOD_NONE, code(keys::kF7)},
    {"F10", SDLK_F10, KMOD_NONE, code(keys::kF10)},
    {"F11", SDLK_F11, KMOD_NONE, code(keys::kF11)},
    {"F12", SDLK_F12, KMOD_NONE, code(keys::kF12)},
    {"ShiftF1", SDLK_F1, KMOD_LSHIFT, extended(84)},
    {"CtrlF1", SDLK_F1, KMOD_LCTRL, extended(94)},
    {"AltF1", SDLK_F1, KMOD_LALT, extended(104)},
    {"ShiftF12", SDLK_F12, KMOD_RSHIFT, extended(136)},
    {"CtrlShiftF2", SDLK_F2, KMOD_LCTRL | KMOD_LSHIFT, functionKeyCode(38)},
    {"AltShiftF3", SDLK_F3, KMOD_LALT | KMOD_LSHIFT, functionKeyCode(63)},
    {"Up", SDLK_UP, KMOD_NONE, code(keys::kUp)},
    {"Down", SDLK_DOWN, KMOD_NONE, code(keys::kDown)},
    {"Left", SDLK_LEFT, KMOD_NONE, code(keys::kLeft)},
    {"Right", SDLK_RIGHT, KMOD_NONE, code(keys::kRight)},
    {"Home", SDLK_HOME, KMOD_NONE, code(keys::kHome)},
    {"End", SDLK_END, KMOD_NONE, code(keys::kEnd)},
    {"PgUp", SDLK_PAGEUP, KMOD_NONE, code(keys::kPgUp)},
    {"PgDn", SDLK_PAGEDOWN, KMOD_NONE, code(keys::kPgDn)},
    {"Ins", SDLK_INSERT, KMOD_NONE, code(keys::kIns)},
    {"Del", SDLK_DELETE, KMOD_NONE, code(keys::kDel)},
    {"CtrlLeft", SDLK_LEFT, KMOD_LCTRL, code(keys::kCtrlLeft)},
    {"CtrlRight", SDLK_RIGHT, KMOD_RCTRL, code(keys::kCtrlRight)},
    {"CtrlEnd", SDLK_END, KMOD_LCTRL, code(keys::kCtrlEnd)},
    {"CtrlHome", SDLK_HOME, KMOD_LCTRL, code(keys::kCtrlHome)},
    {"CtrlPgDn", SDLK_PAGEDOWN, KMOD_LCTRL, code(keys::kCtrlPgDn)},
    {"ShiftRight", SDLK_RIGHT, KMOD_LSHIFT, editingKeyCode(EditingKey::Right, kShift)},
    {"NumLockOnRightStaysRight", SDLK_RIGHT, KMOD_NUM, code(keys::kRight)},
    {"KeypadUpWithoutNumLock", SDLK_KP_8, KMOD_NONE, code(keys::kUp)},
    {"KeypadPgDnWithoutNumLock", SDLK_KP_3, KMOD_NONE, code(keys::kPgDn)},
    {"KeypadDelWithoutNumLock", SDLK_KP_PERIOD, KMOD_NONE, code(keys::kDel)},
    {"KeypadCentreWithoutNumLock", SDLK_KP_5, KMOD_NONE, editingKeyCode(EditingKey::Centre, 0)},
    {"KeypadCtrlLeftWithoutNumLock", SDLK_KP_4, KMOD_LCTRL, code(keys::kCtrlLeft)},
    {"KeypadDigitWithNumLockIsText", SDLK_KP_8, KMOD_NUM, std::nullopt},
    {"Enter", SDLK_RETURN, KMOD_NONE, code(keys::kEnter)},
    {"KeypadEnter", SDLK_KP_ENTER, KMOD_NUM, code(keys::kEnter)},
    {"Backspace", SDLK_BACKSPACE, KMOD_NONE, code(keys::kBackspace)},
    {"Tab", SDLK_TAB, KMOD_NONE, code("\t")},
    {"Esc", SDLK_ESCAPE, KMOD_NONE, code(keys::kEsc)},
    {"CtrlC", SDLK_c, KMOD_LCTRL, code(keys::kCtrlC)},
    {"CtrlShiftC", SDLK_c, KMOD_RCTRL | KMOD_LSHIFT, code(keys::kCtrlC)},
    {"CtrlA", SDLK_a, KMOD_LCTRL, code("\x01")},
    {"CtrlR", SDLK_r, KMOD_LCTRL, code("\x12")},
    {"CtrlZ", SDLK_z, KMOD_RCTRL, code("\x1A")},
    {"CtrlHIsBackspace", SDLK_h, KMOD_LCTRL, code(keys::kBackspace)},
    {"CtrlBackslash", SDLK_BACKSLASH, KMOD_LCTRL, code("\x1C")},
    {"CtrlRightBracket", SDLK_RIGHTBRACKET, KMOD_LCTRL, code("\x1D")},
    {"CtrlAt", SDLK_2, KMOD_LCTRL, characterKeyCode(0)},
    {"CtrlBreak", SDLK_PAUSE, KMOD_LCTRL, code(keys::kCtrlBreak)},
    {"PauseAlone", SDLK_PAUSE, KMOD_NONE, std::nullopt},
    {"LetterIsText", SDLK_a, KMOD_NONE, std::nullopt},
    {"ShiftedLetterIsText", SDLK_a, KMOD_LSHIFT, std::nullopt},
    {"SpaceIsText", SDLK_SPACE, KMOD_NONE, std::nullopt},
    {"DigitIsText", SDLK_1, KMOD_NONE, std::nullopt},
    {"AltGrLetterIsText", SDLK_q, KMOD_MODE | KMOD_LCTRL, std::nullopt},
    {"ShiftAlone", SDLK_LSHIFT, KMOD_LSHIFT, std::nullopt},
};

// The rows also fix how modifiers are read. Ctrl with a letter gives its place in the alphabet: R
// is the 18th, so 0x12, and H is the 8th, the same code as Backspace. Keypad 8 is Up without Num
// Lock and text with it, while the Right arrow ignores Num Lock. AltGr can arrive together with
// left Ctrl, so KMOD_MODE must win, or AltGr+Q would be taken for Ctrl+Q.
class KeyPresses : public ::testing::TestWithParam<KeyPress> {};

// An empty result equals only an empty expectation, so a row marked as text fails if the press
// gives any code at all.
TEST_P(KeyPresses, GiveTheKeyboardsCode) {
  EXPECT_EQ(keyCodeOfKeyPress(GetParam().key, GetParam().modifiers), GetParam().code);
}

// Names each test after its row, so a failure shows the key and not just an index.
INSTANTIATE_TEST_SUITE_P(WindowKeys, KeyPresses, ::testing::ValuesIn(kKeyPresses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindowKeys, TypedTextGivesOneCodePerCharacterInOrder) {
  EXPECT_THAT(keyCodesOfText("Ab;"), ElementsAre("A", "b", ";"));
}

TEST(WindowKeys, TypedTextIsTakenInCodePage437) {
  // Four bytes of UTF-8 make two characters and so two codes, each a single byte in code page 437.
  EXPECT_THAT(keyCodesOfText("\xC3\xA9\xC3\x9F"), ElementsAre("\x82", "\xE1"));  // é, ß
}

TEST(WindowKeys, CharactersCodePage437LacksAndBrokenTextAreDropped) {
  // The character's three bytes are dropped as a whole, with no code for any single byte.
  EXPECT_THAT(keyCodesOfText("\xE2\x82\xAC"), IsEmpty());  // the euro sign
  // A lead byte with nothing after it: the text ends in the middle of a character.
  EXPECT_THAT(keyCodesOfText("\xC3"), IsEmpty());
  // A stray continuation byte costs only itself, and decoding goes on with the "z". The escape
  // ends there because z is no hex digit; a letter from a to f would be read as part of it.
  EXPECT_THAT(keyCodesOfText("a\x80z"), ElementsAre("a", "z"));
}

}  // namespace
}  // namespace vextral
