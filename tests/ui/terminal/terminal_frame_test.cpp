/*
 * Checks how composeFrame lays a TextScreen out as terminal cells and how changedCells finds what
 * to redraw. The screen's grid goes at the top left, the port line below it and the chip view
 * below that; a terminal too small for the grid gets a message in place of all this. Each cell
 * holds a glyph and two colours resolved through a ColourMap, so changedCells(before, after) also
 * reports cells where just a colour differs. Screen positions count from 1, frame positions from
 * 0.
 */
#include "ui/terminal/terminal_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>
#include <string>

#include "ui/text_screen.h"

namespace vextral {
namespace {

constexpr std::int32_t kDarkBlue = 2621440;  // red 0, green 0, blue 40
constexpr std::int32_t kYellow = 12850;      // red 50, green 50, blue 0

// A main screen in miniature: a title in 14, a value in 7, dark blue behind.
class TerminalFrameTest : public ::testing::Test {
 protected:
  TerminalFrameTest() : colours(ColourMode::Fixed256, 256) {
    screen.setGraphicsMode();
    screen.setTextWindow(1, 30);
    screen.setPalette(0, kDarkBlue);
    screen.setPalette(14, kYellow);
    screen.setColor(14);
    screen.moveCursor(1, 1);
    screen.writeLine("TITLE");
    screen.setColor(7);
    // Row 10, column 18 of the screen is frame row 9, column 17; the text opens with two blanks,
    // so its "1" lands in column 19.
    screen.moveCursor(10, 18);
    screen.writeLine("  14.000000 MHz");
  }

  // The default of 31 rows leaves one row under the 30-row grid for the port line.
  TerminalFrame compose(int rows = 31, int columns = 80) const {
    return composeFrame(screen, rows, columns, U"LPT1 0x378", colours, true);
  }

  // The row without its trailing blanks. For a blank row find_last_not_of gives npos, and npos + 1
  // wraps to 0, so the result is empty.
  static std::u32string rowText(const TerminalFrame& frame, int row) {
    std::u32string text;
    for (int column = 0; column < frame.columns(); ++column) text += frame.at(row, column).glyph;
    return text.substr(0, text.find_last_not_of(U' ') + 1);
  }

  static std::set<std::pair<int, int>> asSet(const std::vector<std::pair<int, int>>& cells) {
    return {cells.begin(), cells.end()};
  }

  TerminalColour background() const { return colours.background(0, kDarkBlue); }
  // Reads the screen's present palette, so expectations follow a setPalette made earlier in the
  // test.
  TerminalColour inAttribute(int attribute) const { return colours.foreground(attribute, screen.palette(attribute)); }

  TextScreen screen;
  ColourMap colours;
};

TEST_F(TerminalFrameTest, GridAtTheTopLeftInItsColours) {
  const TerminalFrame frame = compose();
  EXPECT_EQ(rowText(frame, 0), U"TITLE");
  EXPECT_EQ(rowText(frame, 9), std::u32string(17, U' ') + U"  14.000000 MHz");
  EXPECT_EQ(frame.at(0, 0), (FrameCell{U'T', inAttribute(14), background()}));
  EXPECT_EQ(frame.at(9, 19), (FrameCell{U'1', inAttribute(7), background()}));
  EXPECT_EQ(frame.at(0, 0).foreground.number, 184);
  EXPECT_EQ(background().number, 19);
}

TEST_F(TerminalFrameTest, CellsBeyondTheGridAreBackground) {
  const TerminalFrame frame = compose(40, 100);
  // Comparison covers the foreground too, although a blank shows none: these cells carry attribute
  // 0's colour in both places.
  const FrameCell blank{U' ', colours.foreground(0, kDarkBlue), background()};
  for (int row = 0; row < 40; ++row) {
    for (int column = 80; column < 100; ++column) ASSERT_EQ(frame.at(row, column), blank) << row << ',' << column;
  }
  // Row 30 is left out because it begins with the port line; its columns from 80 on were checked
  // above.
  for (int row = 31; row < 40; ++row) {
    for (int column = 0; column < 100; ++column) ASSERT_EQ(frame.at(row, column), blank) << row << ',' << column;
  }
}

TEST_F(TerminalFrameTest, PortLineGoesBelowTheGridInColourEight) {
  const TerminalFrame frame = compose(40, 100);
  EXPECT_EQ(rowText(frame, 30), U"LPT1 0x378");
  EXPECT_EQ(frame.at(30, 0), (FrameCell{U'L', inAttribute(8), background()}));
  EXPECT_EQ(rowText(frame, 29), U"");
}

TEST_F(TerminalFrameTest, WithoutARowToSpareThePortLineUsesTheLastRowWhileItIsBlank) {
  // With 30 rows the grid fills the terminal, so the port line borrows the last grid row, and
  // gives it up once text is there.
  EXPECT_EQ(rowText(compose(30, 80), 29), U"LPT1 0x378");

  screen.moveCursor(30, 5);
  screen.writeText("X");
  EXPECT_EQ(rowText(compose(30, 80), 29), U"    X");
}

TEST_F(TerminalFrameTest, PortLineIsCutAtTheRightEdge) {
  const TerminalFrame frame = composeFrame(screen, 31, 80, std::u32string(100, U'='), colours, true);
  EXPECT_EQ(rowText(frame, 30), std::u32string(80, U'='));
}

TEST_F(TerminalFrameTest, ChipViewGoesUnderThePortLineOnlyWhereTheTerminalHasThatRow) {
  struct Case {
    int rows;
    bool shown;
  };
  // The grid takes rows 0 to 29 and the port line row 30, so row 31 exists only from 32 rows on.
  for (const Case& c : {Case{30, false}, Case{31, false}, Case{32, true}, Case{45, true}}) {
    const TerminalFrame withView = composeFrame(screen, c.rows, 80, U"LPT1 0x378", colours, true, U"FTW 199999999999");
    const TerminalFrame without = composeFrame(screen, c.rows, 80, U"LPT1 0x378", colours, true);
    // The grid and the port line are the same either way.
    for (int row = 0; row < std::min(c.rows, 31); ++row) {
      ASSERT_EQ(rowText(withView, row), rowText(without, row)) << c.rows << " rows, row " << row;
    }
    if (c.shown) {
      EXPECT_EQ(rowText(withView, 31), U"FTW 199999999999") << c.rows;
      EXPECT_EQ(withView.at(31, 0), (FrameCell{U'F', inAttribute(7), background()})) << c.rows;
      // All 16 characters count, the blank after FTW included: its foreground is attribute 7's,
      // while the empty cell had attribute 0's.
      EXPECT_EQ(changedCells(without, withView).size(), 16u) << c.rows;
    } else {
      EXPECT_TRUE(changedCells(without, withView).empty()) << c.rows;
    }
  }
}

TEST_F(TerminalFrameTest, StartupScreenIsTheTwentyFiveRowGrid) {
  TextScreen startup;
  startup.moveCursor(25, 1);
  startup.writeText("bottom");
  const TerminalFrame frame = composeFrame(startup, 30, 80, U"port", colours, true);
  EXPECT_EQ(rowText(frame, 24), U"bottom");
  // Rows 26 to 30 lie outside the grid, so the port line can take row 30.
  EXPECT_EQ(rowText(frame, 29), U"port");
  const auto black = colours.background(0, TextScreen::defaultPalette()[0]);
  EXPECT_EQ(frame.at(24, 0), (FrameCell{U'b', colours.foreground(7, TextScreen::defaultPalette()[7]), black}));
  EXPECT_EQ(frame.at(27, 0).background, black);
}

TEST_F(TerminalFrameTest, CodePageCharactersShowTheirPcGlyphs) {
  screen.moveCursor(3, 1);
  // Each byte gives one cell, and bytes 1 and 0x7f, which are control characters in ASCII, are
  // drawn as code page 437 glyphs.
  screen.writeText(std::string("\x01\xb0\xdb\x7f\x82", 5));
  const TerminalFrame frame = compose();
  EXPECT_EQ(rowText(frame, 2), U"\u263a\u2591\u2588\u2302\u00e9");
}

// One terminal size and the message rows expected from the top; rows past the end of lines must be
// blank.
struct SmallCase {
  const char* name;
  bool graphics;
  int rows;
  int columns;
  bool unicode;
  std::vector<std::u32string> lines;
};

// The message fits the width it has, and tells the way on and the way out.
TEST_F(TerminalFrameTest, TooSmallATerminalShowsOnlyTheMessageThatSaysSo) {
  // Words wrap at the terminal's width, but a size holds together: at 20 columns "80 x 30 (now"
  // would fit, yet "(now 20 x 12)." moves down whole. A word longer than the row is cut, so at 6
  // columns "terminal of" becomes "termin" and "al of". Lines beyond the last row are dropped, as
  // with 2 rows, where only the first sentence remains.
  const SmallCase cases[] = {
      {"Narrower", true, 20, 70, true,
       {U"Vextral needs a terminal of at least 80 \u00d7 30 (now 70 \u00d7 20).",
        U"Make it larger to go on, or press Ctrl+C to quit without saving.", U"vextral --window needs no resize."}},
      {"OneRowShort", true, 29, 80, true,
       {U"Vextral needs a terminal of at least 80 \u00d7 30 (now 80 \u00d7 29).",
        U"Make it larger to go on, or press Ctrl+C to quit without saving.", U"vextral --window needs no resize."}},
      {"OneColumnShort", true, 40, 79, true,
       {U"Vextral needs a terminal of at least 80 \u00d7 30 (now 79 \u00d7 40).",
        U"Make it larger to go on, or press Ctrl+C to quit without saving.", U"vextral --window needs no resize."}},
      {"StartupScreen", false, 24, 80, true,
       {U"Vextral needs a terminal of at least 80 \u00d7 25 (now 80 \u00d7 24).",
        U"Make it larger to go on, or press Ctrl+C to quit without saving.", U"vextral --window needs no resize."}},
      {"AsciiLocale", true, 24, 60, false,
       {U"Vextral needs a terminal of at least 80 x 30 (now 60 x 24).",
        U"Make it larger to go on, or press Ctrl+C to quit without", U"saving.",
        U"vextral --window needs no resize."}},
      {"Narrow", true, 12, 20, true,
       {U"Vextral needs a", U"terminal of at least", U"80 \u00d7 30", U"(now 20 \u00d7 12).", U"Make it larger to go",
        U"on, or press Ctrl+C", U"to quit without", U"saving.", U"vextral --window", U"needs no resize."}},
      {"FewRows", true, 2, 40, true,
       {U"Vextral needs a terminal of at least", U"80 \u00d7 30 (now 40 \u00d7 2)."}},
      {"SizeWiderThanTheTerminal", true, 8, 6, true,
       {U"Vextra", U"l", U"needs", U"a", U"termin", U"al of", U"at", U"least"}},
  };
  for (const SmallCase& c : cases) {
    TextScreen startup;
    const TerminalFrame frame =
        composeFrame(c.graphics ? screen : startup, c.rows, c.columns, U"port", colours, c.unicode);
    ASSERT_EQ(frame.rows(), c.rows) << c.name;
    ASSERT_EQ(frame.columns(), c.columns) << c.name;
    for (int row = 0; row < c.rows; ++row) {
      const auto index = static_cast<std::size_t>(row);
      EXPECT_EQ(rowText(frame, row), index < c.lines.size() ? c.lines[index] : U"") << c.name << " row " << row;
    }
    EXPECT_EQ(frame.at(0, 0).foreground.number, -1) << "in the terminal's own colours";
  }
  // The start-up screen fits where the graphics screen does not.
  TextScreen startup;
  EXPECT_EQ(rowText(composeFrame(startup, 25, 80, U"", colours, true), 0), U"");
  EXPECT_TRUE(gridFits(startup, 25, 80));
  EXPECT_FALSE(gridFits(screen, 29, 80));
  EXPECT_TRUE(gridFits(screen, 30, 80));
}

TEST_F(TerminalFrameTest, NothingChangedMeansNothingToDraw) {
  EXPECT_TRUE(changedCells(compose(), compose()).empty());
}

TEST_F(TerminalFrameTest, ChangedFieldsAreTheOnlyCellsToDraw) {
  const TerminalFrame before = compose();
  screen.moveCursor(10, 18);
  screen.writeLine("  14.001000 MHz");
  screen.moveCursor(23, 20);
  screen.writeLine(" 1000.000 kHz");
  // The value starts in column 19, so the third decimal of 14.001000 is column 24. The step has 13
  // characters, columns 19 to 31, and its blanks count because their foreground changes from
  // attribute 0's to attribute 7's.
  const auto changed = changedCells(before, compose());
  // One digit of the frequency, and the step written over blank background.
  std::set<std::pair<int, int>> expected{{9, 24}};
  for (int column = 19; column < 32; ++column) expected.emplace(22, column);
  EXPECT_EQ(asSet(changed), expected);
}

TEST_F(TerminalFrameTest, PaletteChangeRedrawsTheCellsInThatAttribute) {
  const TerminalFrame before = compose();
  screen.setPalette(14, 2634240);
  const auto changed = changedCells(before, compose());
  std::set<std::pair<int, int>> expected;
  for (int column = 0; column < 5; ++column) expected.emplace(0, column);
  EXPECT_EQ(asSet(changed), expected);
}

TEST_F(TerminalFrameTest, BackgroundChangeRedrawsEveryCell) {
  const TerminalFrame before = compose();
  screen.setPalette(0, 0);
  EXPECT_EQ(changedCells(before, compose()).size(), 31u * 80u);
}

TEST_F(TerminalFrameTest, RedefinableColoursNeedNoRedrawForAPaletteChange) {
  // In this mode a cell holds its attribute's own number, not the colour itself, so the two frames
  // are equal although the palette differs. The map is replaced before the first compose so that
  // both frames are resolved through the same one.
  colours = ColourMap(ColourMode::Redefinable, 256);
  const TerminalFrame before = compose();
  screen.setPalette(0, 0);
  screen.setPalette(14, 2634240);
  EXPECT_TRUE(changedCells(before, compose()).empty());
}

TEST_F(TerminalFrameTest, NewSizeRedrawsEverything) {
  // Frames of different sizes are not compared cell by cell: the whole of the new one is returned,
  // here 2560 cells. An empty frame as the first argument therefore gives a full drawing.
  EXPECT_EQ(changedCells(compose(31, 80), compose(32, 80)).size(), 32u * 80u);
  EXPECT_EQ(changedCells(TerminalFrame(), compose()).size(), 31u * 80u);
}

}  // namespace
}  // namespace vextral
