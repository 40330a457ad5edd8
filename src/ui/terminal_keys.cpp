#include "ui/terminal_keys.h"

#include <array>
#include <cstdint>

#include "ui/cp437.h"

namespace vextral {
namespace {

constexpr int kEditingKeys = 11;
constexpr int kModifierSets = 8;

// Scan codes of the PC keyboard's editing block: plain, with Ctrl and with
// Alt, in the order of EditingKey; 0 where the PC reports no code.
constexpr std::array<std::uint8_t, kEditingKeys> kPlainEditing{71, 72, 73, 75, 76, 77, 79, 80, 81, 82, 83};
constexpr std::array<std::uint8_t, kEditingKeys> kControlEditing{119, 141, 132, 115, 143, 116, 117, 145, 118, 146, 147};
constexpr std::array<std::uint8_t, kEditingKeys> kAltEditing{151, 152, 153, 155, 0, 157, 159, 160, 161, 162, 163};

// Combinations the PC keyboard has no code for are numbered from here on,
// past the last scan code the PC uses (166) so that none clashes with it.
constexpr std::uint8_t kFirstOwnCode = 167;
constexpr int kOwnFunctionCodes = 12 + 3;  // Ctrl+Shift+F1-F12, Alt+Shift+F1-F3

struct EditingTable {
  std::array<std::array<std::uint8_t, kEditingKeys>, kModifierSets> codes{};
  int nextOwnCode = 0;
};

constexpr EditingTable makeEditingTable() {
  EditingTable table;
  table.codes[0] = kPlainEditing;
  table.codes[kControl] = kControlEditing;
  table.codes[kAlt] = kAltEditing;
  int next = kFirstOwnCode + kOwnFunctionCodes;
  for (auto& row : table.codes) {
    for (auto& code : row) {
      if (code == 0) code = static_cast<std::uint8_t>(next++);
    }
  }
  table.nextOwnCode = next;
  return table;
}

constexpr EditingTable kEditingTable = makeEditingTable();
static_assert(kEditingTable.nextOwnCode <= 256, "own codes fit in one byte");

// F1-F12 as the PC numbers them, plain, with Shift, Ctrl and Alt: F1-F10
// run on from one base, F11 and F12 from another.
std::uint8_t pcFunctionCode(int bank, int key) {
  static constexpr std::array<std::uint8_t, 4> kF1{59, 84, 94, 104};
  static constexpr std::array<std::uint8_t, 4> kF11{133, 135, 137, 139};
  if (key < 10) return static_cast<std::uint8_t>(kF1[bank] + key);
  return static_cast<std::uint8_t>(kF11[bank] + key - 10);
}

KeyCode extended(std::uint8_t scanCode) { return KeyCode{'\0', static_cast<char>(scanCode)}; }

}  // namespace

KeyCode functionKeyCode(int number) {
  if (number < 1 || number > 63) return kUnknownKeyCode;
  const int bank = (number - 1) / 12;
  const int key = (number - 1) % 12;
  switch (bank) {
    case 0: return extended(pcFunctionCode(0, key));  // plain
    case 1: return extended(pcFunctionCode(1, key));  // Shift
    case 2: return extended(pcFunctionCode(2, key));  // Ctrl
    case 3: return extended(static_cast<std::uint8_t>(kFirstOwnCode + key));  // Ctrl+Shift
    case 4: return extended(pcFunctionCode(3, key));  // Alt
    default: return extended(static_cast<std::uint8_t>(kFirstOwnCode + 12 + key));  // Alt+Shift
  }
}

KeyCode editingKeyCode(EditingKey key, unsigned modifiers) {
  return extended(kEditingTable.codes[modifiers & 7u][static_cast<int>(key)]);
}

std::optional<KeyCode> characterKeyCode(char32_t ch) {
  if (ch == 0) return extended(3);  // Ctrl+@ reports scan code 3 without a character
  if (ch == 0x7f || ch == 0x08) return KeyCode{'\b'};
  if (ch < 0x80) return KeyCode{static_cast<char>(ch)};
  const auto byte = unicodeToCp437(ch);
  // A glyph of a control code (the heart is 3, the note 13) is text, not
  // that control key: a pasted heart must not act as Ctrl+C, nor a note as
  // Enter. It cannot be typed.
  if (!byte || *byte < 0x20) return std::nullopt;
  return KeyCode{static_cast<char>(*byte)};
}

}  // namespace vextral
