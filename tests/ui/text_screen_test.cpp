/*
 * Exercises TextScreen purely through its public calls: each test puts text, colours or a scroll
 * window on a fresh screen and then reads back cells, rows, cursor, palette and revision. The
 * StartupScreen tests use the initial 25-row state, while those on the GraphicsScreen fixture
 * begin after setGraphicsMode, with 30 rows and a window on rows 1 to 29. Rows, columns and window
 * bounds count from 1, attributes from 0. Scrolling tests label the rows with fillRows first, so
 * that a row's letter tells where it came from. Order matters in them, because setTextWindow also
 * moves the cursor and must come before the moveCursor that places the line.
 */
#include "ui/text_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vextral {
namespace {

// Does no range check or masking, so a test can also build invalid colours: rgb(0, 64, 0) is
// 16384, a green of 64. A valid one is rgb(50, 50, 0), which is 12800 + 50 = 12850.
constexpr std::int32_t rgb(int red, int green, int blue) { return 65536 * blue + 256 * green + red; }

// Fills every row with its own letter so that moved rows can be recognised.
void fillRows(TextScreen& screen) {
  // Row 25 gets "YYY", row 29 "]]]" and row 30 "^^^", as the letters simply run on through ASCII.
  // writeText is used without a line end, since a line end on the window's bottom row would scroll
  // the rows just filled.
  for (int row = 1; row <= screen.rows(); ++row) {
    screen.moveCursor(row, 1);
    screen.writeText(std::string(3, static_cast<char>('A' + row - 1)));
  }
}

std::string rowText(const TextScreen& screen, int row) {
  const std::string chars = screen.rowCharacters(row);
  // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the result is the
  // empty string. Leading and inner spaces stay.
  return chars.substr(0, chars.find_last_not_of(' ') + 1);
}

// The framework builds a new fixture object for every test, so no text, palette or revision
// carries over from one test to the next.
class GraphicsScreen : public ::testing::Test {
 protected:
  void SetUp() override { screen.setGraphicsMode(); }
  TextScreen screen;
};

TEST(StartupScreen, StartsBlankWithTextColoursAndWindowAboveTheLastRow) {
  TextScreen screen;
  EXPECT_EQ(screen.mode(), ScreenMode::StartupText);
  EXPECT_EQ(screen.rows(), 25);
  // Trailing blanks are dropped from each row but its newline is kept, so a blank screen dumps as
  // one newline per row.
  EXPECT_EQ(screen.dumpText(), std::string(25, '\n'));
  EXPECT_EQ(screen.foreground(), 7);
  EXPECT_EQ(screen.windowTop(), 1);
  EXPECT_EQ(screen.windowBottom(), 24);
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST(StartupScreen, LineOnRow24ScrollsRowsOneTo24AndKeepsRow25) {
  TextScreen screen;
  fillRows(screen);
  screen.moveCursor(24, 1);
  // "new" replaces the "XXX" of row 24, then the line end scrolls the window: row 1 takes the
  // "BBB" of row 2, "new" rises to row 23 and row 24 becomes blank. Row 25 lies outside the window
  // and keeps its "YYY".
  screen.writeLine("new");
  EXPECT_EQ(rowText(screen, 1), "BBB");
  EXPECT_EQ(rowText(screen, 23), "new");
  EXPECT_EQ(rowText(screen, 24), "");
  EXPECT_EQ(rowText(screen, 25), "YYY");
  EXPECT_EQ(screen.cursorRow(), 24);
}

TEST(StartupScreen, ClearBlanksAll25RowsAndHomesTheCursor) {
  TextScreen screen;
  fillRows(screen);
  screen.setColor(8);
  screen.clearScreen();
  EXPECT_EQ(screen.dumpText(), std::string(25, '\n'));
  // Row 25 is below the default window, so this shows that clearing covers the whole screen and is
  // not limited to the window.
  EXPECT_EQ(screen.cell(25, 1), Cell{});
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorColumn(), 1);
  // The current foreground is a setting for later writes, not screen content, and survives the
  // clear.
  EXPECT_EQ(screen.foreground(), 8);
}

TEST(StartupScreen, WindowMustFitIn25Rows) {
  TextScreen screen;
  // A window that does not fit is refused as a whole, not clamped: the bottom stays at 24 and does
  // not become 25.
  screen.setTextWindow(1, 30);
  EXPECT_EQ(screen.windowBottom(), 24);
  screen.setTextWindow(1, 25);
  EXPECT_EQ(screen.windowBottom(), 25);
}

TEST(GraphicsMode, ResetsCellsPaletteForegroundWindowAndCursor) {
  TextScreen screen;
  // Palette, foreground, text, cursor and window are all moved off their defaults first. Otherwise
  // a mode switch that forgot to reset one of them would still pass.
  screen.setPalette(0, rgb(0, 0, 40));
  screen.setColor(8);
  screen.writeLine("settings message");
  screen.setTextWindow(3, 10);
  const auto before = screen.revision();

  screen.setGraphicsMode();

  EXPECT_EQ(screen.mode(), ScreenMode::Graphics);
  EXPECT_EQ(screen.rows(), 30);
  EXPECT_EQ(screen.dumpText(), std::string(30, '\n'));
  EXPECT_EQ(screen.palette(0), 0);
  EXPECT_EQ(screen.foreground(), 15);
  EXPECT_EQ(screen.windowTop(), 1);
  EXPECT_EQ(screen.windowBottom(), 29);
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorColumn(), 1);
  // The revision goes on rising through the switch. If it restarted, a reader comparing revisions
  // could take the new screen for one it had already seen.
  EXPECT_GT(screen.revision(), before);
}

TEST_F(GraphicsScreen, DefaultPaletteIsTheVgaPalette) {
  // Components are 6-bit, from 0 to 63. Attribute 6 is the irregular entry: its green is 21 and
  // not 42, which makes it brown instead of dark yellow.
  const Rgb6 expected[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                             {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                             {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                             {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int attribute = 0; attribute < 16; ++attribute) {
    EXPECT_EQ(splitColour(screen.palette(attribute)), expected[attribute]) << "attribute " << attribute;
  }
}

TEST(ColourValue, SplitsAs65536BluePlus256GreenPlusRed) {
  struct Case {
    std::int32_t colour;
    Rgb6 components;
  };
  // Worked by hand, 2634240 is 65536 * 40 + 256 * 50 + 0, hence red 0, green 50, blue 40. The
  // value 1 shows that red sits in the lowest byte.
  for (const Case& c : {Case{12850, {50, 50, 0}}, Case{2634240, {0, 50, 40}}, Case{2621440, {0, 0, 40}},
                        Case{rgb(63, 63, 63), {63, 63, 63}}, Case{1, {1, 0, 0}}}) {
    EXPECT_EQ(splitColour(c.colour), c.components) << c.colour;
  }
}

TEST_F(GraphicsScreen, PaletteChangeOfAttributeZeroRecoloursTheClearedScreen) {
  screen.clearScreen();
  const auto before = screen.revision();
  // Cells hold attribute numbers, not colours, so one palette entry recolours everything drawn in
  // it. The cells below still read 0, and only the revision tells that the picture has changed.
  screen.setPalette(0, 2621440);
  EXPECT_EQ(splitColour(screen.palette(0)), (Rgb6{0, 0, 40}));
  EXPECT_GT(screen.revision(), before);
  for (int row = 1; row <= 30; ++row) {
    for (int column = 1; column <= 80; ++column) ASSERT_EQ(screen.cell(row, column).attr, 0);
  }
}

TEST_F(GraphicsScreen, InvalidPaletteArgumentsAreIgnored) {
  // Takes a copy of all 16 entries, so the comparison also catches a bad call that changes some
  // entry other than the one it named.
  const auto palette = [&] {
    std::array<std::int32_t, 16> all{};
    for (int a = 0; a < 16; ++a) all[a] = screen.palette(a);
    return all;
  };
  const auto before = palette();
  const auto revision = screen.revision();
  screen.setPalette(16, rgb(1, 2, 3));
  screen.setPalette(-1, rgb(1, 2, 3));
  // The value 64 is the first one past the 6-bit range, tried in each component in turn. A single
  // bad component must reject the whole colour.
  screen.setPalette(3, rgb(64, 0, 0));
  screen.setPalette(3, rgb(0, 64, 0));
  screen.setPalette(3, rgb(0, 0, 64));
  screen.setPalette(3, -1);
  EXPECT_EQ(palette(), before);
  EXPECT_EQ(screen.revision(), revision);
  // Reading an attribute outside 0 to 15 gives 0 and does not touch the table.
  EXPECT_EQ(screen.palette(16), 0);
}

TEST_F(GraphicsScreen, ForegroundAppliesToLaterCharactersOnly) {
  screen.setColor(14);
  screen.writeText("ab");
  screen.setColor(7);
  screen.writeText("c");
  // There is no attribute 99, so the call is ignored and 'd' is written in 7, the last valid
  // foreground.
  screen.setColor(99);
  screen.writeText("d");
  EXPECT_EQ(screen.cell(1, 1), (Cell{'a', 14}));
  EXPECT_EQ(screen.cell(1, 2), (Cell{'b', 14}));
  EXPECT_EQ(screen.cell(1, 3), (Cell{'c', 7}));
  EXPECT_EQ(screen.cell(1, 4), (Cell{'d', 7}));
}

TEST_F(GraphicsScreen, ShortLineReplacesOnlyTheCellsItCovers) {
  screen.moveCursor(5, 1);
  screen.writeLine("xyz");
  screen.moveCursor(5, 1);
  // Writing a line does not blank the rest of its row: "ab" over "xyz" leaves the z in column 3.
  screen.writeLine("ab");
  EXPECT_EQ(rowText(screen, 5), "abz");
  EXPECT_EQ(screen.cursorRow(), 6);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST_F(GraphicsScreen, WritingSpacesErases) {
  screen.setColor(14);
  screen.writeLine("abc");
  screen.moveCursor(1, 2);
  screen.setColor(7);
  screen.writeText(" ");
  EXPECT_EQ(rowText(screen, 1), "a c");
  // A space is stored like any other character and takes the current foreground, here 7 in place
  // of the 14 that the b had.
  EXPECT_EQ(screen.cell(1, 2), (Cell{' ', 7}));
}

TEST_F(GraphicsScreen, EmptyLineOnlyMovesTheCursorDown) {
  fillRows(screen);
  screen.moveCursor(10, 1);
  const std::string before = screen.dumpText();
  const auto revision = screen.revision();
  screen.writeLine("");
  EXPECT_EQ(screen.cursorRow(), 11);
  EXPECT_EQ(screen.cursorColumn(), 1);
  EXPECT_EQ(screen.dumpText(), before);
  // Nothing visible changed, so the revision stays put although the cursor moved from row 10 to
  // row 11.
  EXPECT_EQ(screen.revision(), revision);
}

// A line written near the bottom of the graphics screen, with the window
// the switch leaves (rows 1 to 29) or the whole screen: which rows move, and
// where the cursor ends.
struct BottomLineCase {
  const char* name;
  // When false, the window stays as setGraphicsMode left it, with row 30 outside.
  bool fullScreenWindow;
  int row;
  const char* line;
  std::vector<std::pair<int, std::string>> rows;  // row, its text afterwards
  int cursorRow;
};

// WithParamInterface adds only GetParam and is no second Test base, so it can be combined with a
// fixture that already derives from Test.
class LineNearTheBottom : public GraphicsScreen, public ::testing::WithParamInterface<BottomLineCase> {};

TEST_P(LineNearTheBottom, MovesOnlyTheWindowsRows) {
  const BottomLineCase& c = GetParam();
  if (c.fullScreenWindow) screen.setTextWindow(1, 30);
  fillRows(screen);
  screen.moveCursor(c.row, 1);
  screen.writeLine(c.line);
  for (const auto& [row, text] : c.rows) EXPECT_EQ(rowText(screen, row), text) << "row " << row;
  EXPECT_EQ(screen.cursorRow(), c.cursorRow);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

// In the first case "hint" on row 29 ends on the window's bottom, so it rises to row 28 and row 30
// keeps "^^^". In the last case the cursor is already below the window: the line end finds no row
// further down and scrolls nothing, leaving "x^^" on row 30.
INSTANTIATE_TEST_SUITE_P(
    Rows, LineNearTheBottom,
    ::testing::Values(
        BottomLineCase{"Row29RightAfterTheSwitchScrollsRowsOneTo29", false, 29, "hint",
                       {{1, "BBB"}, {28, "hint"}, {29, ""}, {30, "^^^"}}, 29},
        BottomLineCase{"FullScreenWindowKeepsALineOnRow29Still", true, 29, "hint",
                       {{1, "AAA"}, {29, "hint"}, {30, "^^^"}}, 30},
        BottomLineCase{"LineEndOnTheLastRowBelowTheWindowStaysOnThatRow", false, 30, "x",
                       {{1, "AAA"}, {30, "x^^"}}, 30}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GraphicsScreen, LineOnRow30OfAFullScreenWindowScrollsEverything) {
  screen.setTextWindow(1, 30);
  fillRows(screen);
  screen.setColor(14);
  screen.moveCursor(30, 1);
  screen.writeLine("last");
  EXPECT_EQ(rowText(screen, 1), "BBB");
  // Attributes travel with their characters: row 1 now holds what fillRows wrote on row 2 in
  // foreground 15, although 14 is current.
  EXPECT_EQ(screen.cell(1, 1).attr, 15);
  EXPECT_EQ(rowText(screen, 28), "]]]");
  EXPECT_EQ(rowText(screen, 29), "last");
  EXPECT_EQ(screen.cell(29, 1).attr, 14);
  EXPECT_EQ(rowText(screen, 30), "");
  // The row that scrolling frees is filled with default cells, whatever foreground is current.
  EXPECT_EQ(screen.cell(30, 1), Cell{});
  EXPECT_EQ(screen.cursorRow(), 30);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST_F(GraphicsScreen, InnerWindowScrollsOnlyItsOwnRows) {
  fillRows(screen);
  screen.setTextWindow(5, 8);
  // Setting a valid window moves the cursor to the first column of its top row, so the position
  // has to be chosen after this call.
  EXPECT_EQ(screen.cursorRow(), 5);
  EXPECT_EQ(screen.cursorColumn(), 1);
  screen.moveCursor(8, 1);
  // Row 8 holds "HHH", so "x" makes it "xHH" and the scroll lifts it to row 7. The second line
  // lifts it again to row 6, and "GGG" has by then climbed from row 7 to row 5.
  screen.writeLine("x");
  screen.writeLine("y");
  EXPECT_EQ(rowText(screen, 4), "DDD");
  EXPECT_EQ(rowText(screen, 5), "GGG");
  EXPECT_EQ(rowText(screen, 6), "xHH");
  EXPECT_EQ(rowText(screen, 7), "y");
  EXPECT_EQ(rowText(screen, 8), "");
  EXPECT_EQ(rowText(screen, 9), "III");
}

TEST_F(GraphicsScreen, EightyCharactersLeaveAPendingWrapThatEndsOnTheNextRow) {
  const std::string full(80, '=');
  screen.moveCursor(3, 1);
  screen.writeText(full);
  EXPECT_EQ(screen.cursorRow(), 3);
  // Column 81 stands for a full row whose wrap has not happened yet. A line end then moves down
  // just one row; wrapping at once would leave an empty row after every 80-character line.
  EXPECT_EQ(screen.cursorColumn(), 81);
  screen.endLine();
  EXPECT_EQ(screen.cursorRow(), 4);
  EXPECT_EQ(screen.cursorColumn(), 1);

  screen.moveCursor(10, 1);
  screen.writeLine(full);
  screen.writeLine("next");
  EXPECT_EQ(rowText(screen, 10), full);
  EXPECT_EQ(rowText(screen, 11), "next");
  EXPECT_EQ(rowText(screen, 12), "");
}

TEST_F(GraphicsScreen, LongTextWrapsOntoTheNextRow) {
  screen.moveCursor(2, 79);
  // Two characters fit in columns 79 and 80. The 'c' triggers the wrap, so "cd" fills columns 1
  // and 2 of row 3.
  screen.writeText("abcd");
  EXPECT_EQ(screen.cell(2, 79).ch, 'a');
  EXPECT_EQ(screen.cell(2, 80).ch, 'b');
  EXPECT_EQ(rowText(screen, 3), "cd");
  EXPECT_EQ(screen.cursorRow(), 3);
  EXPECT_EQ(screen.cursorColumn(), 3);
}

TEST_F(GraphicsScreen, PendingWrapOnTheWindowBottomScrollsOnlyWhenAnotherCharacterComes) {
  fillRows(screen);
  screen.moveCursor(29, 1);
  screen.writeText(std::string(80, '-'));
  // Filling the bottom row to its last column does not scroll by itself. Only the "!" carries out
  // the wrap, which lifts the dashes to row 28 and leaves the cursor behind the "!" in column 2.
  EXPECT_EQ(rowText(screen, 1), "AAA");
  screen.writeText("!");
  EXPECT_EQ(rowText(screen, 1), "BBB");
  EXPECT_EQ(rowText(screen, 28), std::string(80, '-'));
  EXPECT_EQ(rowText(screen, 29), "!");
  EXPECT_EQ(screen.cursorRow(), 29);
  EXPECT_EQ(screen.cursorColumn(), 2);
}

TEST_F(GraphicsScreen, OutOfRangeArgumentsAreHarmless) {
  screen.moveCursor(0, 0);
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorColumn(), 1);
  // Cursor positions are clamped to the nearest valid cell, whereas the bad windows below are
  // refused and leave the old one in force.
  screen.moveCursor(99, 99);
  EXPECT_EQ(screen.cursorRow(), 30);
  EXPECT_EQ(screen.cursorColumn(), 80);

  screen.setTextWindow(10, 5);
  screen.setTextWindow(0, 5);
  screen.setTextWindow(1, 31);
  EXPECT_EQ(screen.windowTop(), 1);
  EXPECT_EQ(screen.windowBottom(), 29);

  EXPECT_EQ(screen.cell(0, 1), Cell{});
  EXPECT_EQ(screen.cell(31, 1), Cell{});
  EXPECT_EQ(screen.cell(1, 81), Cell{});
  // A row that does not exist reads as 80 spaces, so callers can rely on the length.
  EXPECT_EQ(screen.rowCharacters(31), std::string(80, ' '));
}

TEST_F(GraphicsScreen, RevisionCountsVisibleChangesOnly) {
  screen.writeLine("same");
  auto revision = screen.revision();

  // Rewriting identical cells, changing the foreground, moving the cursor, resizing the window and
  // storing an equal palette value all leave the picture as it was.
  screen.moveCursor(1, 1);
  screen.writeLine("same");
  screen.setColor(3);
  screen.moveCursor(20, 5);
  screen.setTextWindow(1, 30);
  screen.setPalette(7, screen.palette(7));
  EXPECT_EQ(screen.revision(), revision);

  screen.moveCursor(1, 1);
  // The foreground is still 3 from above, while the 's' on the screen was written in 15, so the
  // cell changes although its character does not.
  screen.writeText("s");
  EXPECT_GT(screen.revision(), revision) << "same character in another attribute";
  revision = screen.revision();
  screen.setPalette(7, rgb(1, 1, 1));
  EXPECT_GT(screen.revision(), revision);
  revision = screen.revision();
  screen.clearScreen();
  EXPECT_GT(screen.revision(), revision);
  revision = screen.revision();
  // The screen is already blank, so clearing it again counts as no change.
  screen.clearScreen();
  EXPECT_EQ(screen.revision(), revision);
}

TEST_F(GraphicsScreen, DumpHasOneLinePerRowWithoutTrailingBlanksInUtf8) {
  screen.moveCursor(2, 3);
  screen.writeLine("a b   ");
  screen.moveCursor(30, 1);
  // The explicit length 4 fixes the bytes taken from the literal, and the NUL is appended
  // separately because a C string would end at it. In the dump it counts as a blank and is trimmed
  // from the row's end.
  screen.writeText(std::string("\x01\xDB\xB0\xE3", 4) + std::string(1, '\0'));
  std::string expected = "\n  a b\n" + std::string(27, '\n') + "\u263A\u2588\u2591\u03C0\n";
  EXPECT_EQ(screen.dumpText(), expected);
}

TEST_F(GraphicsScreen, RowCharactersAreTheRawEightBitCells) {
  screen.writeText("\xB3x");
  const std::string row = screen.rowCharacters(1);
  ASSERT_EQ(row.size(), 80u);
  // The byte 0xB3 comes back unconverted, unlike in dumpText, which gives UTF-8.
  EXPECT_EQ(row.substr(0, 3), "\xB3x ");
}

}  // namespace
}  // namespace vextral
