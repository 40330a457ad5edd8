/*
 * Checks the strings that stand for keys: two characters for an extended key, a zero and its scan
 * code, and one character for an ordinary key. It also checks lastChar(), which reduces a code to
 * its final character. That makes some extended keys look like letters, so the tests pin both the
 * clash and the fact that the full codes still differ.
 */
#include "ui/key_codes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ui/keyboard.h"

namespace vextral {
namespace {

struct ExtendedKey {
  const char* name;
  std::string_view code;
  int scanCode;
};

TEST(KeyCodes, ExtendedKeysAreZeroFollowedByTheirScanCode) {
  // Ctrl+Break is the odd one, a zero followed by another zero.
  const ExtendedKey table[] = {
      {"F1", keys::kF1, 59},          {"F2", keys::kF2, 60},           {"F3", keys::kF3, 61},
      {"F4", keys::kF4, 62},          {"F5", keys::kF5, 63},           {"F6", keys::kF6, 64},
      {"F7", keys::kF7, 65},          {"F8", keys::kF8, 66},           {"F9", keys::kF9, 67},
      {"F10", keys::kF10, 68},        {"F11", keys::kF11, 133},        {"F12", keys::kF12, 134},
      {"Home", keys::kHome, 71},      {"Up", keys::kUp, 72},           {"PgUp", keys::kPgUp, 73},
      {"Left", keys::kLeft, 75},      {"Right", keys::kRight, 77},     {"End", keys::kEnd, 79},
      {"Down", keys::kDown, 80},      {"PgDn", keys::kPgDn, 81},       {"Ins", keys::kIns, 82},
      {"Del", keys::kDel, 83},        {"Ctrl+Left", keys::kCtrlLeft, 115},
      {"Ctrl+Right", keys::kCtrlRight, 116}, {"Ctrl+End", keys::kCtrlEnd, 117},
      {"Ctrl+PgDn", keys::kCtrlPgDn, 118},   {"Ctrl+Home", keys::kCtrlHome, 119},
      {"Ctrl+Break", keys::kCtrlBreak, 0},
  };
  std::set<std::string_view> distinct;
  for (const ExtendedKey& key : table) {
    SCOPED_TRACE(key.name);
    // This has to stop the test on failure, as the lines below index both characters.
    ASSERT_EQ(key.code.size(), 2u);
    EXPECT_EQ(key.code[0], '\0');
    // F11 and F12 have scan codes 133 and 134, which would compare as negative numbers where char
    // is signed.
    EXPECT_EQ(static_cast<unsigned char>(key.code[1]), key.scanCode);
    EXPECT_TRUE(distinct.insert(key.code).second);
  }
}

TEST(KeyCodes, OrdinaryKeysAreTheirCharacter) {
  EXPECT_EQ(keys::kEnter, "\r");
  EXPECT_EQ(keys::kBackspace, "\b");
  EXPECT_EQ(keys::kEsc, "\x1B");
  EXPECT_EQ(keys::kSpace, " ");
  EXPECT_EQ(keys::kCtrlC, "\x03");
}

// An empty code must differ even from Ctrl+Break, whose last character is a zero byte: a string of
// length 0 against one of length 1.
TEST(LastChar, EmptyCodeGivesTheEmptyStringAndMatchesNoKey) {
  const std::string last = lastChar(KeyCode{});
  EXPECT_EQ(last, "");
  for (std::string_view key : {keys::kF1, keys::kEnter, keys::kEsc, keys::kSpace, keys::kCtrlBreak}) {
    EXPECT_NE(last, lastChar(KeyCode(key)));
  }
}

TEST(LastChar, ExtendedKeysShareTheirLastCharacterWithOrdinaryKeys) {
  struct Pair {
    std::string_view extended;
    const char* ordinary;
  };
  // The scan code read as a character gives the partner: F1 is 59, which is ";", and F7 is 65,
  // which is "A".
  for (const Pair& p : {Pair{keys::kF1, ";"}, Pair{keys::kF7, "A"}, Pair{keys::kUp, "H"}, Pair{keys::kLeft, "K"},
                        Pair{keys::kRight, "M"}, Pair{keys::kDown, "P"}, Pair{keys::kPgDn, "Q"}}) {
    SCOPED_TRACE(p.ordinary);
    EXPECT_EQ(lastChar(KeyCode(p.extended)), p.ordinary);
    EXPECT_EQ(lastChar(KeyCode(p.ordinary)), p.ordinary);
    // Comparing whole codes still tells the two keys apart.
    EXPECT_NE(KeyCode(p.extended), KeyCode(p.ordinary));
  }
}

TEST(LastChar, OneCharacterCodesAreThemselves) {
  EXPECT_EQ(lastChar(KeyCode(keys::kSpace)), " ");
  EXPECT_EQ(lastChar(KeyCode(keys::kEsc)), "\x1B");
  // Built by count, since a string made from the literal "\0" would be empty.
  EXPECT_EQ(lastChar(KeyCode(keys::kCtrlBreak)), std::string(1, '\0'));
}

}  // namespace
}  // namespace vextral
