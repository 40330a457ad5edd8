/*
 * Tests a line editor and the number prompt built on it by typing scripted keys and reading back
 * the returned line, the screen cells, the cursor and the bell count. Editor cases run through
 * editLine() from tables; further tests place the cursor near column 80 or the bottom row to check
 * wrapping and scrolling. The readNumber() tests follow a line through parsing, refusal and a
 * repeated prompt, and the last ones cover the end of input and Break. Rows marked and keys typed
 * beforehand stay in effect during the edit, because the editor works on the fixture's own screen
 * and keyboard.
 */
#include "ui/line_input.h"

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/program_error.h"
#include "ui/key_codes.h"
#include "ui/keyboard.h"
#include "ui/panel_frame.h"
#include "support/case_name.h"
#include "support/forwarding_keys.h"
#include "support/recording_display.h"
#include "support/scripted_keys.h"
#include "ui/text_screen.h"

namespace vextral {
namespace {

using test::keysFrom;
using test::ScriptedKeySource;
using test::RecordingDisplay;
namespace k = keys;

// A graphics screen with the whole screen as its text window, as the main
// screen sets it up, and an operator who has typed the keys of a test ahead.
class LineInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen.setGraphicsMode();
    screen.setTextWindow(1, 30);
  }

  // The whole script is queued before the edit starts, so the parts must include Enter; without it
  // the edit runs into the end of the keys and throws ProgramError.
  std::string edit(std::initializer_list<std::string_view> parts) {
    keys.type(keysFrom(parts));
    return input.editLine();
  }

  // Drops the blanks at the end of the row. On a blank row find_last_not_of() gives npos, and npos
  // + 1 wraps to 0, so the result is an empty string.
  std::string rowText(int row) const {
    const std::string chars = screen.rowCharacters(row);
    return chars.substr(0, chars.find_last_not_of(' ') + 1);
  }

  // Writes a recognisable text on a row, to show that it is left alone.
  void mark(int row, std::string_view text) {
    screen.moveCursor(row, 1);
    screen.writeText(text);
  }

  TextScreen screen;
  RecordingDisplay display;
  ScriptedKeySource keys{{}, ScriptedKeySource::AtEnd::EndOfInput};
  EventWait events;
  FramePresenter frames{screen, display};
  Keyboard keyboard{frames, keys, events};
  LineInput input{screen, keyboard};
};

// ------------------------------------------------------------ the editor keys

struct EditCase {
  std::string name;
  std::vector<std::string> keys;  // joined, then read as key codes
  std::string line;
  std::size_t bells = 0;
};

std::ostream& operator<<(std::ostream& out, const EditCase& c) { return out << c.name; }

class EditorKey : public LineInputTest, public ::testing::WithParamInterface<EditCase> {};

// Most cases type an "X" after the keys under test: where it lands, and
// whether it replaces or pushes the rest, shows the cursor and the insert
// flag the keys left.
TEST_P(EditorKey, ChangesLineCursorAndInsertFlag) {
  const EditCase& c = GetParam();
  // A std::string keeps the zero byte that starts a two-byte key code such as "\0\x01", where a C
  // string would be cut off.
  std::string joined;
  for (const std::string& part : c.keys) joined += part;
  screen.moveCursor(5, 1);
  keys.type(keysFrom({joined, k::kEnter}));

  EXPECT_EQ(input.editLine(), c.line);
  EXPECT_EQ(display.bells, c.bells);
  // The screen shows the line as it is, nothing of what left it.
  EXPECT_EQ(screen.rowCharacters(5), (c.line + std::string(80, ' ')).substr(0, 80));
}

const std::string kHome(k::kHome), kEnd(k::kEnd), kLeft(k::kLeft), kRight(k::kRight),
    kIns(k::kIns), kDel(k::kDel), kCtrlLeft(k::kCtrlLeft), kCtrlRight(k::kCtrlRight),
    kCtrlEnd(k::kCtrlEnd), kBackspace(k::kBackspace), kEsc(k::kEsc);

// A tab types blanks up to the next multiple of eight. After "abc" that is five blanks, and after
// eight characters a full eight. In overwrite mode the blanks replace text: over "abcdefghij" from
// the start they take a to h, X takes i, and j remains. With insert on they push the text right
// instead.
INSTANTIATE_TEST_SUITE_P(
    Typing, EditorKey,
    ::testing::Values(
        EditCase{"Overwrites", {"123", kHome, "9"}, "923"},
        EditCase{"InsertsAfterIns", {"123", kHome, kIns, "9"}, "9123"},
        EditCase{"HomeSwitchesInsertOff", {"123", kIns, kHome, "9"}, "923"},
        EditCase{"CtrlRSwitchesInsert", {"123", kHome, "\x12", "9"}, "9123"},
        EditCase{"InsTwiceIsOff", {"123", kHome, kIns, kIns, "9"}, "923"},
        EditCase{"ControlCharactersAreTyped",
                 {"\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a"},
                 "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a"},
        EditCase{"HighCharactersAreTyped", {"\x7f\xb0\xff"}, "\x7f\xb0\xff"},
        EditCase{"TabAtStart", {"\t", "X"}, "        X"},
        EditCase{"TabAfterThree", {"abc\t", "X"}, "abc     X"},
        EditCase{"TabAtAMultipleOfEight", {"12345678\t", "X"}, "12345678        X"},
        EditCase{"TabOverwrites", {"abcdefghij", kHome, "\t", "X"}, "        Xj"},
        EditCase{"TabInserts", {"ab", kHome, kIns, "\t", "X"}, "        Xab"}),
    [](const auto& info) { return info.param.name; });

// Backspace removes the character before the cursor, or the one under it at the start of the line.
// In BackspaceInside, Left puts the cursor on 3, Backspace takes 2 away and X overwrites 3, giving
// "1X". BackspaceKeepsInsert presses Ins twice because Right switches insert off in between;
// Backspace then removes 1 and X is pushed in before "23".
INSTANTIATE_TEST_SUITE_P(
    Deleting, EditorKey,
    ::testing::Values(
        EditCase{"BackspaceAtEnd", {"123", kBackspace, "X"}, "12X"},
        EditCase{"BackspaceInside", {"123", kLeft, kBackspace, "X"}, "1X"},
        EditCase{"BackspaceAtStartDeletesUnderCursor", {"12", kHome, kBackspace, "X"}, "X"},
        EditCase{"BackspaceOnEmptyLine", {kBackspace, "X"}, "X"},
        EditCase{"BackspaceKeepsInsert", {"123", kHome, kIns, kRight, kIns, kBackspace, "X"}, "X23"},
        EditCase{"DelUnderCursor", {"123", kHome, kDel}, "23"},
        EditCase{"DelAtEndDoesNothing", {"123", kDel, "X"}, "123X"},
        EditCase{"DelKeepsInsert", {"123", kHome, kIns, kDel, "X"}, "X23"},
        EditCase{"CtrlEndFromCursor", {"12345", kHome, kRight, kRight, kCtrlEnd, "X"}, "12X"},
        EditCase{"CtrlE", {"12345", kLeft, kLeft, "\x05", "X"}, "123X"},
        EditCase{"EscClears", {"123", kEsc, "X"}, "X"},
        EditCase{"EscThenNothing", {"123", kEsc}, ""},
        EditCase{"CtrlUClears", {"123", kLeft, "\x15", "X"}, "X"}),
    [](const auto& info) { return info.param.name; });

// Words are runs of letters and digits, so blanks, points, underscores and hyphens all part them.
// From the end of "12.5" Ctrl+Left stops on 5 and a second press on 1; in "a_b-c" Ctrl+Right goes
// from a to b. With no further word Ctrl+Right goes to the end. Plain Right at the end is an edit,
// since it adds a blank to the line. Left, Right and Ctrl+Left switch insert off, so the X that
// follows replaces a character.
INSTANTIATE_TEST_SUITE_P(
    Moving, EditorKey,
    ::testing::Values(
        EditCase{"LeftOne", {"123", kLeft, "X"}, "12X"},
        EditCase{"LeftAtStartStays", {"1", kHome, kLeft, "X"}, "X"},
        EditCase{"LeftSwitchesInsertOff", {"123", kIns, kLeft, "X"}, "12X"},
        EditCase{"CtrlBracketIsLeft", {"123", "\x1d", "X"}, "12X"},
        EditCase{"RightOne", {"123", kHome, kRight, "X"}, "1X3"},
        EditCase{"RightSwitchesInsertOff", {"123", kHome, kIns, kRight, "X"}, "1X3"},
        EditCase{"CtrlBackslashIsRight", {"123", kHome, "\x1c", "X"}, "1X3"},
        EditCase{"RightAtEndTypesASpace", {"12", kRight}, "12 "},
        EditCase{"RightAtEndThenMore", {"12", kRight, "X"}, "12 X"},
        EditCase{"CtrlKIsHome", {"123", "\x0b", "X"}, "X23"},
        EditCase{"EndAfterHome", {"123", kHome, kEnd, "X"}, "123X"},
        EditCase{"CtrlNIsEnd", {"123", kHome, "\x0e", "X"}, "123X"},
        EditCase{"EndSwitchesInsertOff", {"123", kHome, kIns, kEnd, kLeft, "X"}, "12X"},
        EditCase{"CtrlJSwitchesInsertOff", {"123", kHome, kIns, "\n", "X"}, "X23"},
        EditCase{"WordLeftToItsStart", {"12 ab", kCtrlLeft, "X"}, "12 Xb"},
        EditCase{"WordLeftOverBlanksFirst", {"12 ab  ", kCtrlLeft, "X"}, "12 Xb  "},
        EditCase{"WordLeftStopsAtAPoint", {"12.5", kCtrlLeft, "X"}, "12.X"},
        EditCase{"WordLeftTwice", {"12.5", kCtrlLeft, kCtrlLeft, "X"}, "X2.5"},
        EditCase{"WordLeftAtStart", {"  12", kHome, "\x02", "X"}, "X 12"},
        EditCase{"WordLeftSwitchesInsertOff", {"ab cd", kIns, kCtrlLeft, "X"}, "ab Xd"},
        EditCase{"WordRightToNextWord", {"12 ab", kHome, kCtrlRight, "X"}, "12 Xb"},
        EditCase{"WordRightFromBlanks", {"12  ab", kHome, kRight, kRight, "\x06", "X"}, "12  Xb"},
        EditCase{"WordRightStopsAtEnd", {"12", kHome, kCtrlRight, kCtrlRight, "X"}, "12X"},
        EditCase{"WordsAreLettersAndDigits", {"a_b-c", kHome, kCtrlRight, "X"}, "a_X-c"}),
    [](const auto& info) { return info.param.name; });

// Keys that do nothing must leave insert on, so the X goes in before "123" in all three cases.
// BellKeys expects ten rings, one for each key: five named keys, the two-byte code, whose length
// is given because its first byte is zero, and four control characters.
INSTANTIATE_TEST_SUITE_P(
    Ignored, EditorKey,
    ::testing::Values(
        // Neither a change nor a bell, and the insert flag stays on.
        EditCase{"FunctionKeys",
                 {"123", kHome, kIns, std::string(k::kF1), std::string(k::kF5),
                  std::string(k::kF10), std::string(k::kF11), std::string(k::kF12), "X"},
                 "X123"},
        EditCase{"CtrlT", {"123", kHome, kIns, "\x14", "X"}, "X123"},
        // The bell and nothing else.
        EditCase{"BellKeys",
                 {"123", kHome, kIns, std::string(k::kUp), std::string(k::kDown),
                  std::string(k::kCtrlHome), std::string(k::kCtrlPgDn), std::string(k::kPgUp),
                  std::string("\0\x01", 2), "\x07\x0c\x1e\x1f", "X"},
                 "X123", 10}),
    [](const auto& info) { return info.param.name; });

// A line holds at most 255 characters, and a key that would lengthen it further rings instead.
// Overwriting stays possible, as the length does not change. A tab after 250 characters wants six
// blanks to reach 256: five fit and the sixth rings, hence one bell.
INSTANTIATE_TEST_SUITE_P(
    FullLine, EditorKey,
    ::testing::Values(
        EditCase{"TheCharacterAfter255Rings", {std::string(255, 'a'), "b"}, std::string(255, 'a'), 1},
        EditCase{"EachFurtherCharacterRings", {std::string(255, 'a'), "bcd"}, std::string(255, 'a'), 3},
        EditCase{"OverwritingAFullLine", {std::string(255, 'a'), kHome, "b"},
                 "b" + std::string(254, 'a')},
        EditCase{"InsertingIntoAFullLine", {std::string(255, 'a'), kHome, kIns, "b"},
                 std::string(255, 'a'), 1},
        EditCase{"RightAtTheEndOfAFullLine", {std::string(255, 'a'), kRight}, std::string(255, 'a'), 1},
        EditCase{"TabFillsUpToTheLimit", {std::string(250, 'a'), "\t"},
                 std::string(250, 'a') + "     ", 1}),
    [](const auto& info) { return info.param.name; });

// -------------------------------------------------------------- the echo

TEST_F(LineInputTest, EchoWrapsAtColumn80) {
  // Columns 70 to 80 take eleven characters, a to k. The other four go to row 6, which leaves the
  // cursor in column 5.
  screen.moveCursor(5, 70);
  EXPECT_EQ(edit({"abcdefghijklmno", k::kEnter}), "abcdefghijklmno");
  EXPECT_EQ(screen.rowCharacters(5).substr(69), "abcdefghijk");
  EXPECT_EQ(rowText(6), "lmno");
  EXPECT_EQ(screen.cursorRow(), 6);
  EXPECT_EQ(screen.cursorColumn(), 5);
}

TEST_F(LineInputTest, DeletingPullsTheNextRowBack) {
  // "keep" starts in column 11, clear of the four characters that wrap onto this row. After Del
  // only three are left there, and "keep" must not move: the redraw blanks the cell given up but
  // does not shift the rest of the row.
  mark(6, "          keep");
  screen.moveCursor(5, 75);
  EXPECT_EQ(edit({"abcdefghij", k::kHome, k::kDel, k::kEnter}), "bcdefghij");
  EXPECT_EQ(screen.rowCharacters(5).substr(74), "bcdefg");
  EXPECT_EQ(rowText(6), "hij       keep");
}

// Keys from a script, noting where the screen's cursor is each time the
// program waits for the next key.
class CursorWatchingKeys final : public test::ForwardingKeys {
 public:
  CursorWatchingKeys(ScriptedKeySource& keys, const TextScreen& screen) : ForwardingKeys(keys), screen_(screen) {}
  void prepareWait(WaitSet& wait) override {
    // Noted before the wait is passed on, so each entry is the position left by all the keys
    // handled so far.
    seen.emplace_back(screen_.cursorRow(), screen_.cursorColumn());
    ForwardingKeys::prepareWait(wait);
  }

  std::vector<std::pair<int, int>> seen;

 private:
  const TextScreen& screen_;
};

// The line input over keys that note the cursor at every wait.
class WatchedLineInputTest : public LineInputTest {
 protected:
  // The base fixture is built first, so its keys and screen exist by now. Tests have to edit
  // through watchedInput: input reads the script directly and would leave seen empty.
  CursorWatchingKeys watching{keys, screen};
  FramePresenter watchedFrames{screen, display};
  Keyboard watchedKeyboard{watchedFrames, watching, events};
  LineInput watchedInput{screen, watchedKeyboard};
};

TEST_F(WatchedLineInputTest, ScreenCursorFollowsTheEditPosition) {
  keys.type(keysFrom({"12345"}));
  // Each key comes at a wait of its own, which gives one entry in seen before each of them. The
  // last entry is therefore the one taken before Enter, after End was handled.
  for (std::string_view key : {k::kHome, k::kRight, k::kCtrlRight, k::kLeft, k::kEnd, k::kEnter}) {
    keys.then(keysFrom({key}));
  }
  screen.moveCursor(5, 78);
  EXPECT_EQ(watchedInput.editLine(), "12345");
  const std::vector<std::pair<int, int>> expected = {
      {6, 3},   // after "12345", which wrapped after "123"
      {5, 78},  // Home
      {5, 79},  // Right
      {6, 3},   // Ctrl+Right: no further word, to the end
      {6, 2},   // Left
      {6, 3},   // End
  };
  EXPECT_EQ(watching.seen, expected);
}

TEST_F(WatchedLineInputTest, LineTallerThanTheWindowRedrawsWhatIsLeftOfIt) {
  std::string line;
  for (int i = 0; i < 200; ++i) line += static_cast<char>('A' + i % 26);
  mark(28, "above the window");
  screen.setTextWindow(29, 30);
  keys.type(keysFrom({line}));
  keys.then(keysFrom({k::kHome}));
  keys.then(keysFrom({k::kDel, k::kEnter}));

  EXPECT_EQ(watchedInput.editLine(), line.substr(1));
  // The first 80 characters scrolled away; the rest shows one place left.
  EXPECT_EQ(rowText(28), "above the window");
  EXPECT_EQ(screen.rowCharacters(29), line.substr(81, 80));
  EXPECT_EQ(rowText(30), line.substr(161));
  // One wait before Home and one before Del; Enter arrives together with Del and needs none.
  ASSERT_EQ(watching.seen.size(), 2u);
  EXPECT_EQ(watching.seen[1], std::make_pair(29, 1)) << "Home went as far up as the window goes";
}

TEST_F(LineInputTest, LineRunningPastTheBottomScrollsTheWindow) {
  mark(1, "first");
  mark(2, "second");
  screen.moveCursor(30, 75);
  EXPECT_EQ(edit({"abcdefghij", k::kEnter}), "abcdefghij");
  EXPECT_EQ(rowText(1), "second");
  EXPECT_EQ(screen.rowCharacters(29).substr(74), "abcdef");
  EXPECT_EQ(rowText(30), "ghij");

  // Editing after the scroll draws where the line now is.
  screen.moveCursor(30, 75);
  // The row the edit starts on has to move up with the scroll. If it stayed at 30, Home and the
  // two deletes would redraw in the wrong row.
  EXPECT_EQ(edit({"abcdefghij", k::kHome, k::kDel, k::kDel, k::kEnter}), "cdefghij");
  EXPECT_EQ(screen.rowCharacters(29).substr(74), "cdefgh");
  EXPECT_EQ(rowText(30), "ij");
  EXPECT_EQ(rowText(28).substr(74), "abcdef") << "the first line moved up once more";
}

TEST_F(LineInputTest, LineEndingInColumn80OfTheBottomRowScrollsOnlyWhenItGrows) {
  mark(1, "first");
  // Ten characters from column 71 end exactly in column 80, where the next position has no row
  // yet.
  screen.moveCursor(30, 71);
  keys.type(keysFrom({"0123456789", k::kLeft, k::kEnd}));
  keys.then(keysFrom({"X", k::kEnter}));
  EXPECT_EQ(input.editLine(), "0123456789X");
  EXPECT_EQ(rowText(1), "") << "scrolled once, when X was typed";
  EXPECT_EQ(screen.rowCharacters(29).substr(70), "0123456789");
  EXPECT_EQ(rowText(30), "X");

  mark(1, "top");
  screen.moveCursor(30, 71);
  EXPECT_EQ(edit({"abcdefghij", k::kLeft, k::kEnd, k::kEnter}), "abcdefghij");
  EXPECT_EQ(rowText(1), "top") << "a full last row must not scroll";
  EXPECT_EQ(screen.cursorRow(), 30);
  EXPECT_EQ(screen.cursorColumn(), 81) << "the pending wrap, as typing leaves it";
}

// A prompt that fills its row up to column 80 leaves the line to the next
// row, scrolling the window when that row is below it.
struct FullPromptCase {
  std::string name;
  int row;  // where the prompt ends in column 80
  std::vector<std::string> keys;
  std::string line;
  bool scrolls;
};

std::ostream& operator<<(std::ostream& out, const FullPromptCase& c) { return out << c.name; }

class PromptEndingInColumn80 : public LineInputTest, public ::testing::WithParamInterface<FullPromptCase> {};

TEST_P(PromptEndingInColumn80, StartsTheLineOnTheNextRow) {
  const FullPromptCase& c = GetParam();
  mark(1, "first");
  screen.moveCursor(c.row, 79);
  screen.writeText("? ");
  std::string joined;
  for (const std::string& part : c.keys) joined += part;
  EXPECT_EQ(edit({joined, k::kEnter}), c.line);
  // A scroll carries the prompt up with it: from row 30 to 29, with the line on row 30.
  const int promptRow = c.scrolls ? c.row - 1 : c.row;
  EXPECT_EQ(rowText(1), c.scrolls ? "" : "first");
  EXPECT_EQ(rowText(promptRow).substr(78), "?");
  EXPECT_EQ(rowText(promptRow + 1), c.line);
}

// The first case deletes back to an empty line, where the start must still be row 6 rather than
// the prompt's row. The second needs a scroll to have a next row at all, and Home must then find
// the line's new start.
INSTANTIATE_TEST_SUITE_P(
    Rows, PromptEndingInColumn80,
    ::testing::Values(FullPromptCase{"InsideTheWindow", 5, {"12", kBackspace, kBackspace, "7"}, "7", false},
                      FullPromptCase{"InTheBottomRightCorner", 30, {"7", kHome, "8"}, "8", true}),
    [](const auto& info) { return info.param.name; });

// ------------------------------------------------------------ readNumber

struct AcceptCase {
  std::vector<std::string> keys;
  NumberKind kind;
  double value;
};

std::ostream& operator<<(std::ostream& out, const AcceptCase& c) {
  for (const std::string& key : c.keys) out << key;
  return out;
}

// Names a case by the keys typed and the kind they are read as.
std::string keysAndKind(const ::testing::TestParamInfo<AcceptCase>& info) {
  std::string joined;
  for (const std::string& part : info.param.keys) joined += part;
  return test::caseName(joined) + "_" + test::kindName(info.param.kind);
}

class ReadNumberAccepts : public LineInputTest, public ::testing::WithParamInterface<AcceptCase> {};

TEST_P(ReadNumberAccepts, ReturnsTheValueOnTheFirstLine) {
  const AcceptCase& c = GetParam();
  std::string joined;
  for (const std::string& part : c.keys) joined += part;
  keys.type(keysFrom({joined, k::kEnter}));
  screen.moveCursor(19, 10);
  // The comparison is exact, so a Single case must expect the value as rounded to float: 0.1 is
  // given as 0.1f widened to double.
  EXPECT_EQ(input.readNumber("IF / MHz : ", c.kind), c.value);
  EXPECT_EQ(rowText(21), "") << "nothing refused";
  EXPECT_EQ(screen.cursorRow(), 20);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

// An empty or blank line counts as 0, and blanks between digits are skipped. Int16 rounds a half
// to the even neighbour: 888.5 gives 888 but 889.5 gives 890. Hexadecimal fills the 16 bits, so
// &HFFFF is -1. A Single too small to hold, such as 1E-50, becomes 0 and is not refused.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadNumberAccepts,
    ::testing::Values(
        AcceptCase{{""}, NumberKind::Double, 0}, AcceptCase{{"   "}, NumberKind::Single, 0},
        AcceptCase{{""}, NumberKind::Int16, 0},
        AcceptCase{{"  7.0503  "}, NumberKind::Double, 7.0503},
        AcceptCase{{"1 000"}, NumberKind::Double, 1000}, AcceptCase{{"-5"}, NumberKind::Double, -5},
        AcceptCase{{".5"}, NumberKind::Double, 0.5}, AcceptCase{{"5."}, NumberKind::Double, 5},
        AcceptCase{{"888"}, NumberKind::Int16, 888}, AcceptCase{{"&H378"}, NumberKind::Int16, 888},
        AcceptCase{{"&HFFFF"}, NumberKind::Int16, -1},
        AcceptCase{{"888.5"}, NumberKind::Int16, 888},
        AcceptCase{{"889.5"}, NumberKind::Int16, 890},
        AcceptCase{{"-32768"}, NumberKind::Int16, -32768},
        AcceptCase{{"1E-50"}, NumberKind::Single, 0}, AcceptCase{{"5%"}, NumberKind::Double, 5},
        AcceptCase{{"12.5"}, NumberKind::Single, 12.5},
        AcceptCase{{"0.1"}, NumberKind::Single, static_cast<double>(0.1f)},
        AcceptCase{{"123", kEsc}, NumberKind::Double, 0},
        AcceptCase{{"7.0x", kBackspace, "503"}, NumberKind::Double, 7.0503}),
    keysAndKind);

TEST_F(LineInputTest, PromptGetsQuestionMarkAndTheLineFollows) {
  keys.type(keysFrom({"7.0503", k::kEnter}));
  screen.setColor(14);
  screen.moveCursor(19, 10);
  EXPECT_EQ(input.readNumber("f  / MHz : ", NumberKind::Double), 7.0503);
  EXPECT_EQ(rowText(19), "         f  / MHz : ? 7.0503");
  EXPECT_EQ(screen.cell(19, 10).attr, 14);
  EXPECT_EQ(screen.cell(19, 28).attr, 14) << "the echo is in the current colour";
}

struct RefusalCase {
  std::string line;
  NumberKind kind;
  std::string message;  // empty: refused without a message
};

std::ostream& operator<<(std::ostream& out, const RefusalCase& c) { return out << c.line; }

std::string lineAndKind(const ::testing::TestParamInfo<RefusalCase>& info) {
  return test::caseName(info.param.line) + "_" + test::kindName(info.param.kind);
}

class ReadNumberRefuses : public LineInputTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ReadNumberRefuses, SaysRedoFromStartAndAsksAgainAtColumn1) {
  const RefusalCase& c = GetParam();
  keys.type(keysFrom({c.line, k::kEnter}));
  keys.then(keysFrom({"5", k::kEnter}));
  // A refusal leaves the row below the prompt as it is and starts writing one row further down;
  // this text shows that the row is not cleared either.
  mark(20, "row r + 1");
  screen.moveCursor(19, 10);

  EXPECT_EQ(input.readNumber("LPT-addr. : ", c.kind), 5);

  EXPECT_EQ(rowText(19), "         LPT-addr. : ? " + c.line);
  EXPECT_EQ(rowText(20), "row r + 1");
  int row = 21;
  if (!c.message.empty()) {
    EXPECT_EQ(rowText(row++), c.message);
  }
  EXPECT_EQ(rowText(row++), "Redo from start");
  EXPECT_EQ(rowText(row), "LPT-addr. : ? 5");
  EXPECT_EQ(screen.cursorRow(), row + 1);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

// Malformed text gets only the redo line, while a number that is well formed but does not fit gets
// a message first. 40000 is above 32767, 1E39 above the largest float and 1D309 above the largest
// double. "5%" is accepted, but a blank before the sign or a fraction with it is refused.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadNumberRefuses,
    ::testing::Values(
        RefusalCase{"1,5", NumberKind::Double, ""}, RefusalCase{"12abc", NumberKind::Double, ""},
        RefusalCase{"x", NumberKind::Single, ""}, RefusalCase{"1 -2", NumberKind::Double, ""},
        RefusalCase{"5 %", NumberKind::Double, ""},
        RefusalCase{"40000", NumberKind::Int16, "Overflow"},
        RefusalCase{"1E39", NumberKind::Single, "Overflow"},
        RefusalCase{"1D309", NumberKind::Double, "Overflow"},
        RefusalCase{"5.5%", NumberKind::Double, "Type mismatch"}),
    lineAndKind);

TEST_F(LineInputTest, NumberTheCallerRefusesIsAskedForAgain) {
  keys.type(keysFrom({"-5", k::kEnter}));
  keys.then(keysFrom({"7", k::kEnter}));
  screen.moveCursor(19, 10);
  // Records every value put to the caller's check, to show that it is asked once for each line and
  // that a false result leads to the same redo as bad text.
  std::vector<double> offered;
  const auto notNegative = [&](double value) {
    offered.push_back(value);
    return value >= 0;
  };
  EXPECT_EQ(input.readNumber("f  / MHz : ", NumberKind::Double, notNegative), 7);
  EXPECT_EQ(offered, (std::vector<double>{-5, 7}));
  EXPECT_EQ(rowText(19), "         f  / MHz : ? -5");
  EXPECT_EQ(rowText(21), "Redo from start");
  EXPECT_EQ(rowText(22), "f  / MHz : ? 7");
}

TEST_F(LineInputTest, RetriesStartWithAnEmptyLineInOverwriteMode) {
  // Leaves insert on when the first line is refused. If it carried over, 34, Home and 9 would read
  // as 934 instead of 94.
  keys.type(keysFrom({"12", k::kIns, "x", k::kEnter}));
  keys.then(keysFrom({"34", k::kHome, "9", k::kEnter}));
  screen.moveCursor(19, 10);
  EXPECT_EQ(input.readNumber("Att / dB  : ", NumberKind::Single), 94);
}

TEST_F(LineInputTest, RetriesPastTheBottomScrollTheWindow) {
  mark(1, "first");
  mark(2, "second");
  keys.type(keysFrom({"x", k::kEnter}));
  keys.then(keysFrom({"40000", k::kEnter}));
  keys.then(keysFrom({"7", k::kEnter}));
  // Without scrolling, the dialogue would take rows 28 to 35: prompt, blank, redo, prompt, blank,
  // overflow, redo, prompt, with the cursor on 36. Row 30 is the last, hence six scrolls, which
  // bring the first prompt to row 22.
  screen.moveCursor(28, 25);
  EXPECT_EQ(input.readNumber("Press any key.", NumberKind::Int16), 7);
  // Every line end from row 30 on moved the window up: six in all.
  EXPECT_EQ(rowText(1), "");
  EXPECT_EQ(rowText(22), "                        Press any key.? x");
  EXPECT_EQ(rowText(23), "");
  EXPECT_EQ(rowText(24), "Redo from start");
  EXPECT_EQ(rowText(25), "Press any key.? 40000");
  EXPECT_EQ(rowText(26), "");
  EXPECT_EQ(rowText(27), "Overflow");
  EXPECT_EQ(rowText(28), "Redo from start");
  EXPECT_EQ(rowText(29), "Press any key.? 7");
  EXPECT_EQ(rowText(30), "");
  EXPECT_EQ(screen.cursorRow(), 30);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST_F(LineInputTest, EndOfRedirectedInputIsAnError) {
  // There is no Enter, so the digits already typed must not be taken as the answer once the keys
  // run out.
  keys.type(keysFrom({"12"}));
  screen.moveCursor(19, 10);
  try {
    input.readNumber("f  / MHz : ", NumberKind::Double);
    ADD_FAILURE() << "no error";
  } catch (const ProgramError& e) {
    EXPECT_STREQ(e.what(), "Input past end of file");
  }
}

// ------------------------------------------------------------------ Break

struct BreakCase {
  std::string name;
  std::string key;
  bool keysRedirected;
  bool screenRedirected;
};

std::ostream& operator<<(std::ostream& out, const BreakCase& c) { return out << c.name; }

class BreakKey : public LineInputTest, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(BreakKey, EndsTheProgramAfterBreakAtTheEndOfTheText) {
  const BreakCase& c = GetParam();
  keys.setRedirected(c.keysRedirected);
  display.redirected = c.screenRedirected;
  // Home puts the cursor on 1 before the break key, so that *Break* written at the cursor would
  // overwrite the digits. The 4, the 5 and Enter are the three keys to be discarded.
  keys.type(keysFrom({"123", k::kHome, c.key, "45", k::kEnter}));
  // Not typed ahead, so it survives the discard and can answer the wait for a key.
  keys.then(keysFrom({"z"}));
  mark(21, "row r + 2");
  screen.moveCursor(19, 10);

  try {
    input.readNumber("f  / MHz : ", NumberKind::Double);
    ADD_FAILURE() << "the program went on";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, 0);
  }

  EXPECT_EQ(rowText(19), "         f  / MHz : ? 123*Break*");
  EXPECT_EQ(keys.discarded, 3u) << "the keys typed ahead";
  // The closing prompt needs a person at both ends: with keys or screen redirected the program
  // leaves at once and z stays unread.
  const bool waits = !c.keysRedirected && !c.screenRedirected;
  EXPECT_EQ(rowText(20), waits ? "Hit any key to return to system" : "");
  EXPECT_EQ(rowText(21), "row r + 2");
  EXPECT_EQ(keys.keysLeft(), waits ? 0u : 1u) << "one key is waited for";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, BreakKey,
    ::testing::Values(BreakCase{"CtrlC", std::string(k::kCtrlC), false, false},
                      BreakCase{"CtrlBreak", std::string(k::kCtrlBreak), false, false},
                      BreakCase{"CtrlCRedirectedKeys", std::string(k::kCtrlC), true, false},
                      BreakCase{"CtrlBreakRedirectedScreen", std::string(k::kCtrlBreak), false, true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vextral
