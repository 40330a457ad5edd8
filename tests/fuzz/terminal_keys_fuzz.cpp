// The terminal's key decoding on arbitrary key numbers, modifiers and
// characters: every curses function key, editing key and typed character
// gives a key code of the PC keyboard's shape, and a typed character comes
// back as the code page 437 character that shows it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>

#include "ui/cp437.h"
#include "ui/key_source.h"
#include "ui/terminal_keys.h"

namespace {

using namespace vextral;

[[noreturn]] void fail(const char* what, std::uint32_t argument) {
  std::fprintf(stderr, "terminal keys: %s (argument %#x)\n", what, static_cast<unsigned>(argument));
  std::abort();
}

// An extended key that is neither the unknown key nor Ctrl+Break (0, 0).
bool isOwnExtendedKey(const KeyCode& code) {
  return code.size() == 2 && code[0] == '\0' && code[1] != '\0' && code != kUnknownKeyCode;
}

const std::set<KeyCode>& functionKeyCodes() {
  static const std::set<KeyCode> codes = [] {
    std::set<KeyCode> all;
    for (int number = 1; number <= 63; ++number) all.insert(functionKeyCode(number));
    return all;
  }();
  return codes;
}

void checkFunctionKey(std::int32_t number) {
  const KeyCode code = functionKeyCode(number);
  const bool known = number >= 1 && number <= 63;
  if (!known && code != kUnknownKeyCode) fail("a key curses does not number has a code", static_cast<std::uint32_t>(number));
  if (known && !isOwnExtendedKey(code)) fail("function key without a code of its own", static_cast<std::uint32_t>(number));
}

void checkEditingKey(EditingKey key, std::uint32_t modifiers) {
  const KeyCode code = editingKeyCode(key, modifiers);
  if (!isOwnExtendedKey(code)) fail("editing key without a code of its own", modifiers);
  if (functionKeyCodes().count(code) != 0) fail("editing key shares a function key's code", modifiers);
}

std::optional<std::uint8_t> shownBy(char32_t ch) {
  for (unsigned byte = 1; byte < 256; ++byte) {
    if (cp437ToUnicode(static_cast<std::uint8_t>(byte)) == ch) return static_cast<std::uint8_t>(byte);
  }
  return std::nullopt;
}

void checkCharacter(char32_t ch) {
  const std::optional<KeyCode> code = characterKeyCode(ch);
  if (ch == 0) {
    if (code != KeyCode{'\0', '\x03'}) fail("Ctrl+@ is not scan code 3", ch);
  } else if (ch == 0x7f || ch == 0x08) {
    if (code != KeyCode{'\b'}) fail("DEL or Ctrl+H is not Backspace", ch);
  } else if (ch < 0x80) {
    if (code != KeyCode{static_cast<char>(ch)}) fail("ASCII character changed", ch);
  } else if (const auto byte = shownBy(ch); byte && *byte >= 0x20) {
    if (code != KeyCode{static_cast<char>(*byte)}) fail("character not the code page character showing it", ch);
  } else if (code) {
    fail("a character code page 437 cannot show, or a control code's glyph, gives a key", ch);
  }
}

constexpr std::array<EditingKey, 11> kEditingKeys{
    EditingKey::Home, EditingKey::Up,   EditingKey::PageUp,   EditingKey::Left,   EditingKey::Centre, EditingKey::Right,
    EditingKey::End,  EditingKey::Down, EditingKey::PageDown, EditingKey::Insert, EditingKey::Delete};

std::uint32_t word(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

// The input is a series of records: a selector byte, then four bytes of
// argument (a key number, modifier bits or a character).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kRecord = 5;
  for (; size >= kRecord; data += kRecord, size -= kRecord) {
    const std::uint32_t argument = word(data + 1);
    switch (data[0] % 3) {
      case 0:
        checkFunctionKey(static_cast<std::int32_t>(argument));
        break;
      case 1:
        checkEditingKey(kEditingKeys[(data[0] / 3) % kEditingKeys.size()], argument);
        break;
      default:
        checkCharacter(static_cast<char32_t>(argument));
        break;
    }
  }
  return 0;
}
