/*
 * Calls showHelp with scripted keys and checks the text it leaves on an in-memory screen. A
 * ScriptedKeySource feeds a Keyboard, which shows the TextScreen through a FramePresenter on a
 * RecordingDisplay. Each script ends in Esc so that showHelp returns, and the page shown last is
 * then still on the screen for the checks. The parameterized cases cover page text and turning,
 * and the two tests after them cover the notice lines and the idle wait.
 */
#include "console/help_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/key_codes.h"
#include "ui/keyboard.h"
#include "ui/panel_frame.h"
#include "support/recording_display.h"
#include "support/scripted_keys.h"
#include "ui/text_screen.h"

namespace vextral::test {
namespace {

// Rows count from 1, as on the screen. Trailing blanks are ignored in the comparison, but leading
// ones count, so the text must keep its indent.
struct PageRow {
  int row;
  const char* text;
};

// Rows left out of a case are checked for their colour but not for their text.
struct PageCase {
  int turns;  // spaces before the Esc that leaves
  std::vector<PageRow> rows;
};

class HelpPagesTest : public ::testing::TestWithParam<PageCase> {
 protected:
  // Graphics mode, a window of rows 1 to 30 and colour 7 are the state in which showHelp gets the
  // screen; the attribute check below relies on that 7.
  HelpPagesTest() {
    screen.setGraphicsMode();
    screen.setTextWindow(1, 30);
    screen.setColor(7);
  }

  TextScreen screen;
  RecordingDisplay display;
};

// For a row of blanks the search gives npos, and npos + 1 wraps to 0, so the whole row is erased
// and compares equal to "".
std::string trimmed(std::string row) {
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

// With turns = 2 the script is space, space, Esc, which leaves the third page on the screen.
TEST_P(HelpPagesTest, PageShowsItsLinesAtTheirRows) {
  std::vector<KeyCode> keys(GetParam().turns, " ");
  keys.emplace_back(keys::kEsc);
  ScriptedKeySource source(keys, ScriptedKeySource::AtEnd::EndOfInput);
  EventWait events;
  FramePresenter frames{screen, display};
  Keyboard keyboard(frames, source, events);
  showHelp(screen, keyboard);

  for (const PageRow& expected : GetParam().rows) {
    EXPECT_EQ(trimmed(screen.rowCharacters(expected.row)), trimmed(expected.text)) << "row " << expected.row;
  }
  // A blank cell may carry another attribute, so only cells with a visible character must have
  // colour 7.
  for (int row = 1; row <= 30; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (screen.cell(row, column).ch != ' ') {
        EXPECT_EQ(screen.cell(row, column).attr, 7) << row << "," << column;
      }
    }
  }
  // A page turn that left the help too early would leave the Esc unread here.
  EXPECT_EQ(source.keysLeft(), 0u);
}

// Zero to two turns show the three pages, and the third turn comes round to the first again. The
// test names are built from the turns, so two cases must not share a number.
INSTANTIATE_TEST_SUITE_P(
    Pages, HelpPagesTest,
    ::testing::Values(
        PageCase{0,
                 {{1, ""},
                  {2, ""},
                  {3, "    ****   Remarks on Vextral         ****"},
                  {5, ""},
                  {6, "    This program generates serial codes for using AD9854 as a CW source."},
                  {7, "    Centronics type LPT-port is used for loading data."},
                  {8, "    An interface is needed, because AD9854 uses 3.3 V supply voltage."},
                  {10, "    Following datalines are used for pulse outputs:"},
                  {12, "    Chip select: D1   (pin 3)"},
                  {13, "    IO reset:    D2   (pin 4)"},
                  {14, "    Clock:       D3   (pin 5)"},
                  {15, "    Data:        D4   (pin 6)"},
                  {17, "    Ground:      pins 18, 19, 20"},
                  {24, "                                                (esc out  space bar more)"},
                  {25, ""}}},
        PageCase{1,
                 {{1, ""},
                  {3, "    Stroke the following keys to give input values:"},
                  {5, "    <1> or <f> : output frequency"},
                  {6, "    <s>        : frequency step /kHz"},
                  {7, "    <3> or <r> : main clk osc. / MHz"},
                  {8, "    <4> or <i> : receiver IF / MHz       (if used as LO)"},
                  {9, "    <5> or <p> : address of the parallel port (in decimal)"},
                  {10, "    <6> or <a> : output attenuation /dB"},
                  {12, "    <l> toggles inv. sinc filter on/off"},
                  {13, "        attenuation is valid if inv. sinc filter is off"},
                  {15, "    By using up/down keys the current frequency step can be multiplied"},
                  {16, "    /divided by 10"},
                  {20, "                                            (esc out  space bar more)"},
                  {21, ""}}},
        PageCase{2,
                 {{6, ""},
                  {13, "                                         (esc out  space bar back)"},
                  {14, ""}}},
        PageCase{3, {{3, "    ****   Remarks on Vextral         ****"}}}),
    [](const auto& info) { return "AfterTurns" + std::to_string(info.param.turns); });

// Both calls of showHelp draw on the same screen, so the author row of page one is copied before
// the second call overwrites it.
TEST(HelpPagesNoticeTest, AuthorAndUsageTermsSitWhereThePagesPutThem) {
  TextScreen screen;
  screen.setGraphicsMode();
  screen.setTextWindow(1, 30);
  RecordingDisplay display;
  ScriptedKeySource pageOne(keysFrom({keys::kEsc}), ScriptedKeySource::AtEnd::EndOfInput);
  EventWait events;
  FramePresenter keyboardOneFrames{screen, display};
  Keyboard keyboardOne(keyboardOneFrames, pageOne, events);
  showHelp(screen, keyboardOne);
  const std::string author = screen.rowCharacters(4);
  EXPECT_EQ(author.find_first_not_of(' '), 11u);
  EXPECT_NE(author.find("Vextral"), std::string::npos);

  ScriptedKeySource pageThree(keysFrom({"  ", keys::kEsc}), ScriptedKeySource::AtEnd::EndOfInput);
  FramePresenter keyboardThreeFrames{screen, display};
  Keyboard keyboardThree(keyboardThreeFrames, pageThree, events);
  showHelp(screen, keyboardThree);
  // Offset 9 is column 10. The length includes the indent, so the text may reach column 73 at
  // most.
  for (int row = 7; row <= 9; ++row) {
    const std::string line = screen.rowCharacters(row);
    EXPECT_EQ(line.find_first_not_of(' '), 9u) << "row " << row;
    EXPECT_LE(trimmed(line).size(), 73u) << "row " << row;
  }
  EXPECT_NE((screen.rowCharacters(7) + screen.rowCharacters(8)).find("MIT License"), std::string::npos);
}

// The opening batch and the next two are empty, and Esc comes in the fourth. The page must
// therefore wait three times, yet be presented once.
TEST(HelpPagesWaitTest, PageWaitsWithoutRedrawingWhileNoKeyComes) {
  TextScreen screen;
  screen.setGraphicsMode();
  RecordingDisplay display;
  ScriptedKeySource keys({}, ScriptedKeySource::AtEnd::Silence);
  keys.then({}).then({}).then(keysFrom({keys::kEsc}));
  EventWait events;
  FramePresenter frames{screen, display};
  Keyboard keyboard(frames, keys, events);
  showHelp(screen, keyboard);
  EXPECT_EQ(display.presents, 1u);
  EXPECT_GE(keys.waits, 3u) << "an idle page sleeps in the key source";
}

}  // namespace
}  // namespace vextral::test
