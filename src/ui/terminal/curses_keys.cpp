#include "ui/terminal/curses_keys.h"

// Only this file and terminal.cpp see curses: its macros clash with ordinary
// names.
#include <curses.h>

#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include "ui/terminal_keys.h"

namespace vextral {
namespace {

struct EditingKeyName {
  const char* capability;  // terminfo name of the modified key, without suffix
  EditingKey key;
  const char* xtermFormat;  // what xterm-like terminals send, %d the modifier
};

constexpr std::array<EditingKeyName, 10> kModifiedEditingKeys{{
    {"kHOM", EditingKey::Home, "\033[1;%dH"},
    {"kUP", EditingKey::Up, "\033[1;%dA"},
    {"kPRV", EditingKey::PageUp, "\033[5;%d~"},
    {"kLFT", EditingKey::Left, "\033[1;%dD"},
    {"kRIT", EditingKey::Right, "\033[1;%dC"},
    {"kEND", EditingKey::End, "\033[1;%dF"},
    {"kDN", EditingKey::Down, "\033[1;%dB"},
    {"kNXT", EditingKey::PageDown, "\033[6;%d~"},
    {"kIC", EditingKey::Insert, "\033[2;%d~"},
    {"kDC", EditingKey::Delete, "\033[3;%d~"},
}};

struct StandardKey {
  int cursesKey;
  EditingKey key;
  unsigned modifiers;
};

const std::array<StandardKey, 27> kStandardEditingKeys{{
    {KEY_HOME, EditingKey::Home, 0},
    {KEY_UP, EditingKey::Up, 0},
    {KEY_PPAGE, EditingKey::PageUp, 0},
    {KEY_LEFT, EditingKey::Left, 0},
    {KEY_B2, EditingKey::Centre, 0},
    {KEY_RIGHT, EditingKey::Right, 0},
    {KEY_END, EditingKey::End, 0},
    {KEY_DOWN, EditingKey::Down, 0},
    {KEY_NPAGE, EditingKey::PageDown, 0},
    {KEY_IC, EditingKey::Insert, 0},
    {KEY_DC, EditingKey::Delete, 0},
    // The keypad's corners, and the Find and Select keys that some terminals
    // report for Home and End.
    {KEY_A1, EditingKey::Home, 0},
    {KEY_A3, EditingKey::PageUp, 0},
    {KEY_C1, EditingKey::End, 0},
    {KEY_C3, EditingKey::PageDown, 0},
    {KEY_FIND, EditingKey::Home, 0},
    {KEY_SELECT, EditingKey::End, 0},
    {KEY_SHOME, EditingKey::Home, kShift},
    {KEY_SR, EditingKey::Up, kShift},
    {KEY_SPREVIOUS, EditingKey::PageUp, kShift},
    {KEY_SLEFT, EditingKey::Left, kShift},
    {KEY_SRIGHT, EditingKey::Right, kShift},
    {KEY_SEND, EditingKey::End, kShift},
    {KEY_SF, EditingKey::Down, kShift},
    {KEY_SNEXT, EditingKey::PageDown, kShift},
    {KEY_SIC, EditingKey::Insert, kShift},
    {KEY_SDC, EditingKey::Delete, kShift},
}};

// Key numbers for sequences this program teaches curses, well clear of the
// ones curses gives the terminal's own extended keys.
constexpr int kFirstTaughtKey = KEY_MAX + 0x1000;

}  // namespace

bool isCapability(const char* value) { return value != nullptr && value != reinterpret_cast<char*>(-1); }

std::unordered_map<int, KeyCode> learnCursesKeys() {
  std::unordered_map<int, KeyCode> keys;
  const auto add = [&keys](int cursesKey, KeyCode code) { keys.emplace(cursesKey, std::move(code)); };
  for (int number = 1; number <= 63; ++number) add(KEY_F(number), functionKeyCode(number));
  for (const StandardKey& key : kStandardEditingKeys) {
    add(key.cursesKey, editingKeyCode(key.key, key.modifiers));
  }
  add(KEY_ENTER, KeyCode{'\r'});
  add(KEY_BACKSPACE, KeyCode{'\b'});
  add(KEY_BTAB, KeyCode{'\0', '\x0f'});  // Shift+Tab

  // Modified editing keys: as the terminal describes them, and as
  // xterm-like terminals send them in case the description lacks them.
  int taught = kFirstTaughtKey;
  for (const EditingKeyName& name : kModifiedEditingKeys) {
    for (int parameter = 2; parameter <= 8; ++parameter) {
      const KeyCode code = editingKeyCode(name.key, static_cast<unsigned>(parameter - 1));
      const std::string capabilityName = parameter == 2 ? name.capability : name.capability + std::to_string(parameter);
      std::array<char, 16> xterm{};
      std::snprintf(xterm.data(), xterm.size(), name.xtermFormat, parameter);
      const char* described = tigetstr(capabilityName.c_str());
      for (const char* sequence : std::array<const char*, 2>{isCapability(described) ? described : nullptr, xterm.data()}) {
        if (sequence == nullptr) continue;
        const int known = key_defined(sequence);
        if (known > 0) {
          add(known, code);
        } else if (known == 0 && define_key(sequence, taught) == OK) {
          add(taught++, code);
        }
      }
    }
  }
  return keys;
}

}  // namespace vextral
