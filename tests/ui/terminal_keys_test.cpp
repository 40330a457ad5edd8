/*
 * Checks the tables that turn function keys, editing keys with modifiers and typed characters into
 * PC key codes. Chosen keys are compared with their expected codes. Then everyExtendedCode() lists
 * the whole range of function and editing keys, and two tests hold rules over it: no two keys
 * share a code, and keys without a named code cannot be mistaken for a character that the screens
 * test.
 */
#include "ui/terminal_keys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ui/key_codes.h"

namespace vextral {
namespace {

std::string hex(const KeyCode& code) {
  std::string out;
  for (unsigned char c : code) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (!out.empty()) out += ' ';
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// All eleven editing keys, for the loops that go through the whole range. A key missing here would
// go unchecked by both of the rules below.
constexpr EditingKey kAllEditingKeys[] = {EditingKey::Home,   EditingKey::Up,       EditingKey::PageUp,
                                          EditingKey::Left,   EditingKey::Centre,   EditingKey::Right,
                                          EditingKey::End,    EditingKey::Down,     EditingKey::PageDown,
                                          EditingKey::Insert, EditingKey::Delete};

struct NamedCode {
  const char* key;
  KeyCode actual;
  KeyCode expected;
};

TEST(TerminalKeys, KeysOfThePcKeyboardGiveItsScanCodes) {
  // Function key numbers run on in groups of twelve: 13 is 12 + 1, Shift+F1; 25 is 24 + 1,
  // Ctrl+F1; 58 is 48 + 10, Alt+F10. Codes above 127 are written as characters such as '\x88',
  // because a number like 136 does not fit a signed char and may not be narrowed inside braces.
  const std::vector<NamedCode> cases = {
      {"F1", functionKeyCode(1), KeyCode(keys::kF1)},
      {"F7", functionKeyCode(7), KeyCode(keys::kF7)},
      {"F10", functionKeyCode(10), KeyCode(keys::kF10)},
      {"F11", functionKeyCode(11), KeyCode(keys::kF11)},
      {"F12", functionKeyCode(12), KeyCode(keys::kF12)},
      {"Home", editingKeyCode(EditingKey::Home, 0), KeyCode(keys::kHome)},
      {"Up", editingKeyCode(EditingKey::Up, 0), KeyCode(keys::kUp)},
      {"PgUp", editingKeyCode(EditingKey::PageUp, 0), KeyCode(keys::kPgUp)},
      {"Left", editingKeyCode(EditingKey::Left, 0), KeyCode(keys::kLeft)},
      {"Right", editingKeyCode(EditingKey::Right, 0), KeyCode(keys::kRight)},
      {"End", editingKeyCode(EditingKey::End, 0), KeyCode(keys::kEnd)},
      {"Down", editingKeyCode(EditingKey::Down, 0), KeyCode(keys::kDown)},
      {"PgDn", editingKeyCode(EditingKey::PageDown, 0), KeyCode(keys::kPgDn)},
      {"Ins", editingKeyCode(EditingKey::Insert, 0), KeyCode(keys::kIns)},
      {"Del", editingKeyCode(EditingKey::Delete, 0), KeyCode(keys::kDel)},
      {"Ctrl+Left", editingKeyCode(EditingKey::Left, kControl), KeyCode(keys::kCtrlLeft)},
      {"Ctrl+Right", editingKeyCode(EditingKey::Right, kControl), KeyCode(keys::kCtrlRight)},
      {"Ctrl+End", editingKeyCode(EditingKey::End, kControl), KeyCode(keys::kCtrlEnd)},
      {"Ctrl+PgDn", editingKeyCode(EditingKey::PageDown, kControl), KeyCode(keys::kCtrlPgDn)},
      {"Ctrl+Home", editingKeyCode(EditingKey::Home, kControl), KeyCode(keys::kCtrlHome)},
      // Combinations the PC keyboard reports as well.
      {"Shift+F1", functionKeyCode(13), KeyCode{'\0', 84}},
      {"Shift+F12", functionKeyCode(24), KeyCode{'\0', '\x88'}},
      {"Ctrl+F1", functionKeyCode(25), KeyCode{'\0', 94}},
      {"Alt+F10", functionKeyCode(58), KeyCode{'\0', 113}},
      {"Alt+F12", functionKeyCode(60), KeyCode{'\0', '\x8c'}},
      {"Ctrl+Up", editingKeyCode(EditingKey::Up, kControl), KeyCode{'\0', '\x8d'}},
      {"Ctrl+PgUp", editingKeyCode(EditingKey::PageUp, kControl), KeyCode{'\0', '\x84'}},
      {"Alt+Del", editingKeyCode(EditingKey::Delete, kAlt), KeyCode{'\0', '\xa3'}},
      {"keypad 5", editingKeyCode(EditingKey::Centre, 0), KeyCode{'\0', 76}},
  };
  for (const NamedCode& c : cases) EXPECT_EQ(hex(c.actual), hex(c.expected)) << c.key;
}

// Gives 152 codes: 63 function keys, 11 editing keys under each of the 8 modifier combinations
// (88), and the code for unknown keys.
std::vector<KeyCode> everyExtendedCode() {
  std::vector<KeyCode> codes;
  for (int number = 1; number <= 63; ++number) codes.push_back(functionKeyCode(number));
  // The modifiers are bits in a mask, so counting from 0 to 7 goes through each combination of
  // three, from none to all held together.
  for (unsigned modifiers = 0; modifiers < 8; ++modifiers) {
    for (EditingKey key : kAllEditingKeys) codes.push_back(editingKeyCode(key, modifiers));
  }
  codes.push_back(kUnknownKeyCode);
  return codes;
}

TEST(TerminalKeys, EveryExtendedKeyHasACodeOfItsOwn) {
  const std::vector<KeyCode> codes = everyExtendedCode();
  // Starts with Ctrl+Break, which everyExtendedCode() does not add, so that a key sharing its code
  // is found as well.
  std::set<KeyCode> distinct = {KeyCode(keys::kCtrlBreak)};
  for (const KeyCode& code : codes) {
    // The length is asserted first because the next line reads the first character. A leading NUL
    // marks an extended key, and the second character alone tells such keys apart.
    ASSERT_EQ(code.size(), 2u) << hex(code);
    EXPECT_EQ(code[0], '\0') << hex(code);
    // insert() reports false in second when the code is already in the set.
    EXPECT_TRUE(distinct.insert(code).second) << "shared: " << hex(code);
  }
}

// The screens act on the last character of a code, so a key that is not one
// of the program's must not end in a character they test.
TEST(TerminalKeys, OtherKeysNeverEndInACharacterTheScreensTest) {
  // The program's own keys are exempt: F1 is 00 3B and does end in a semicolon, which the screens
  // are meant to act on. Ctrl+Up is not among them, and its code ends in 8D instead of the H of
  // plain Up.
  const std::set<KeyCode> named = {
      KeyCode(keys::kF1),       KeyCode(keys::kF2),        KeyCode(keys::kF3),      KeyCode(keys::kF4),
      KeyCode(keys::kF5),       KeyCode(keys::kF6),        KeyCode(keys::kF7),      KeyCode(keys::kF8),
      KeyCode(keys::kF9),       KeyCode(keys::kF10),       KeyCode(keys::kF11),     KeyCode(keys::kF12),
      KeyCode(keys::kHome),     KeyCode(keys::kUp),        KeyCode(keys::kPgUp),    KeyCode(keys::kLeft),
      KeyCode(keys::kRight),    KeyCode(keys::kEnd),       KeyCode(keys::kDown),    KeyCode(keys::kPgDn),
      KeyCode(keys::kIns),      KeyCode(keys::kDel),       KeyCode(keys::kCtrlLeft), KeyCode(keys::kCtrlRight),
      KeyCode(keys::kCtrlEnd),  KeyCode(keys::kCtrlPgDn),  KeyCode(keys::kCtrlHome),
  };
  // Ten characters are written out; the length of 11 takes in the literal's closing NUL too, so a
  // code that ends in NUL also fails.
  const std::string tested = std::string(";AHKMPQ\r\x1b ", 11);
  for (const KeyCode& code : everyExtendedCode()) {
    if (named.count(code) != 0) continue;
    EXPECT_EQ(tested.find(code.back()), std::string::npos) << hex(code);
  }
}

struct CharacterCase {
  char32_t typed;
  // nullopt means that the character gives no key at all.
  std::optional<KeyCode> expected;
};

TEST(TerminalKeys, TypedCharactersComeBackAsTheCodePageCharacterThatShowsThem) {
  // Control characters typed as such pass through, but a glyph whose place in the code page is
  // below 32 is refused, since its byte would be taken for a control key. House and Backspace
  // cross over: U+2302 gives 7F, while a typed 7F gives 08.
  const std::vector<CharacterCase> cases = {
      {U'a', KeyCode{"a"}},
      {U'M', KeyCode{"M"}},
      {U' ', KeyCode{" "}},
      {U'\x1b', KeyCode{"\x1b"}},
      {U'\r', KeyCode{"\r"}},
      {U'\t', KeyCode{"\t"}},
      {U'\x03', KeyCode{"\x03"}},  // Ctrl+C, for the line input
      {U'\x1c', KeyCode{"\x1c"}},  // Ctrl+\ .
      {U'\x1a', KeyCode{"\x1a"}},  // Ctrl+Z
      {U'\x7f', KeyCode{"\b"}},    // Backspace as most terminals send it
      {U'\b', KeyCode{"\b"}},      // ... and as the others do
      {U'\u2591', KeyCode{"\xb0"}},  // light shade
      {U'\u2588', KeyCode{"\xdb"}},  // full block
      {U'\u263a', std::nullopt},  // smiling face: would be Ctrl+A
      {U'\u2665', std::nullopt},  // heart: would be Ctrl+C and end the program
      {U'\u266a', std::nullopt},  // note: would be Enter
      {U'\u2302', KeyCode{"\x7f"}},  // house: character 127, not Backspace
      {U'\u00e9', KeyCode{"\x82"}},
      {U'\u00a0', KeyCode{"\xff"}},
      {U'\0', KeyCode{'\0', '\x03'}},  // Ctrl+@ as the PC reports it
      {U'\u20ac', std::nullopt},       // no euro sign in code page 437
      {U'\u4e2d', std::nullopt},
  };
  for (const CharacterCase& c : cases) {
    const auto actual = characterKeyCode(c.typed);
    // Asserted before the values are compared, as *c.expected may only be read when both sides
    // hold a code. The cast prints the character as a hexadecimal number, U+263a for the smiling
    // face.
    ASSERT_EQ(actual.has_value(), c.expected.has_value()) << "U+" << std::hex << static_cast<unsigned>(c.typed);
    if (actual) {
      EXPECT_EQ(hex(*actual), hex(*c.expected)) << "U+" << std::hex << static_cast<unsigned>(c.typed);
    }
  }
}

}  // namespace
}  // namespace vextral
