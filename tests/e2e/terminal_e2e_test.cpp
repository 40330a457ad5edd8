// The terminal renderer and keys in a real terminal: a probe program that
// shows a known screen and the codes of the keys it receives, and the
// program itself, each in a tmux pane.

#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e/tmux_session.h"
#include "support/read_text.h"

namespace vextral {
namespace {

using test::shellQuoted;
using test::TmuxSession;

// Runs the probe, and at the end the program itself, in a tmux pane and compares what the pane
// shows with the expected text, colours and key codes. Each test starts a TmuxSession, waits for a
// text that proves the screen is up, sends keys, a signal or a new size, and waits again before it
// reads the lines. The waiting matters, because the pane changes some time after the input.
// keyCodes and line pick the parts out of a capture; their indexes count from 0, while the
// screen's rows count from 1.
constexpr int kFirstKeysLine = 5;  // row 6
// The codes fill indexes 5 to 16, which are rows 6 to 17.
constexpr int kKeysLines = 12;
constexpr int kTypedLine = 18;  // row 19

// Quoted because a shell runs the session's command; options and variables are joined on outside
// the quotes.
const std::string kProbe = shellQuoted(VEXTRAL_TERMINAL_PROBE);

// Keeps the pane's shell, so that tmux does not scroll the screen up to
// announce a dead pane before it is read.
const std::string kStayAlive = "; exec sleep 600";

// The key codes the probe shows, oldest first.
std::vector<std::string> keyCodes(const std::vector<std::string>& lines) {
  std::vector<std::string> codes;
  // The second bound is for captures with fewer lines than the grid, such as those of a small
  // pane.
  for (int line = kFirstKeysLine; line < kFirstKeysLine + kKeysLines && line < static_cast<int>(lines.size()); ++line) {
    std::istringstream words(lines[static_cast<std::size_t>(line)]);
    for (std::string word; words >> word;) codes.push_back(word);
  }
  return codes;
}

// Waits for at least count codes, so a surplus does not hold it up; tests that need the exact
// number compare the list afterwards.
bool showsKeys(const TmuxSession& session, std::size_t count) {
  return session.waitFor([count](const std::vector<std::string>& lines) { return keyCodes(lines).size() >= count; });
}

// A row beyond the capture reads as empty, so callers can compare rows without checking the size
// first.
std::string line(const std::vector<std::string>& lines, std::size_t index) {
  return index < lines.size() ? lines[index] : std::string();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(TerminalScreenInTmux, GridWithPcGlyphsAndThePortLineBelowIt) {
  TmuxSession session(kProbe, 80, 31);
  ASSERT_TRUE(session.waitForText("Port: probe at 0x378")) << session.capture();
  const auto lines = session.lines();
  EXPECT_EQ(line(lines, 0), "Vextral terminal probe");
  EXPECT_EQ(line(lines, 2), "glyphs: \u263a\u2591\u2588");
  EXPECT_EQ(line(lines, 4), "keys:");
  EXPECT_EQ(line(lines, 30), "Port: probe at 0x378");
  // Rows 20 to 30 must stay blank: the port line stands in row 31, below the 30-row grid, and must
  // not leave a copy inside it.
  for (std::size_t row = 19; row < 30; ++row) EXPECT_EQ(line(lines, row), "") << "row " << row + 1;
}

TEST(TerminalScreenInTmux, PortLineFollowsThePortInUse) {
  TmuxSession session(kProbe, 80, 31);
  ASSERT_TRUE(session.waitForText("Port: probe at 0x378")) << session.capture();
  session.sendKeys({"p"});
  ASSERT_TRUE(session.waitForText("Port: second at 0x278")) << session.capture();
  EXPECT_EQ(line(session.lines(), 30), "Port: second at 0x278");
}

TEST(TerminalScreenInTmux, WithoutARowToSpareThePortLineUsesRowThirtyWhileItIsBlank) {
  TmuxSession session(kProbe, 80, 30);
  ASSERT_TRUE(session.waitForText("Port: probe at 0x378")) << session.capture();
  EXPECT_EQ(line(session.lines(), 29), "Port: probe at 0x378");
  session.sendKeys({"w"});
  ASSERT_TRUE(session.waitForText("row 30 in use")) << session.capture();
  EXPECT_EQ(line(session.lines(), 29), "row 30 in use");
  // Searches the full capture, since the port line must give way and not just move to another row.
  EXPECT_FALSE(contains(session.capture(), "Port:"));
}

TEST(TerminalScreenInTmux, StartupScreenIsTheTwentyFiveRowGridInItsDefaultColours) {
  TmuxSession session(kProbe + " --startup", 80, 31);
  ASSERT_TRUE(session.waitForText("Port: probe at 0x378")) << session.capture();
  const auto lines = session.lines();
  EXPECT_EQ(line(lines, 0), "Vextral start-up screen");
  EXPECT_EQ(line(lines, 24), "row 25");
  // With true the lines keep their colour sequences: 38;5;n sets the foreground and 48;5;n the
  // background to entry n of the 256-colour palette.
  const auto coloured = session.lines(true);
  // Light grey (42, 42, 42) on black, and row 25 in dark grey (21, 21, 21).
  EXPECT_TRUE(contains(line(coloured, 0), "38;5;248")) << line(coloured, 0);
  // Entry 16 is the 0,0,0 corner of the palette's colour cube.
  EXPECT_TRUE(contains(line(coloured, 0), "48;5;16")) << line(coloured, 0);
  // Levels run from 0 to 63, so 21 becomes 21 * 255 / 63 = 85. The nearest grey of the palette is
  // 88, entry 240; in the same way 42 becomes 170, next to 168, entry 248.
  EXPECT_TRUE(contains(line(coloured, 24), "38;5;240")) << line(coloured, 24);
}

TEST(TerminalScreenInTmux, TooSmallATerminalSaysSoAndTheScreenComesBackWhole) {
  // A shell may export the size it saw; the terminal's own size still rules.
  TmuxSession session("LINES=31 COLUMNS=80 " + kProbe, 80, 31);
  ASSERT_TRUE(session.waitForText("Vextral terminal probe")) << session.capture();
  // Leaves a code on the screen before the resize, so that the end of the test can tell a restored
  // screen from one started afresh.
  session.sendKeys({"F1"});
  ASSERT_TRUE(showsKeys(session, 1)) << session.capture();

  session.resize(70, 20);
  ASSERT_TRUE(session.waitForText("Vextral needs a terminal of at least 80 \u00d7 30 (now 70 \u00d7 20)"))
      << session.capture();
  auto lines = session.lines();
  EXPECT_EQ(line(lines, 1), "Make it larger to go on, or press Ctrl+C to quit without saving.");
  EXPECT_EQ(line(lines, 2), "vextral --window needs no resize.");
  // Nothing of the grid may remain below the three lines of the notice.
  for (std::size_t row = 3; row < lines.size(); ++row) EXPECT_EQ(lines[row], "") << "row " << row + 1;

  session.resize(80, 31);
  ASSERT_TRUE(session.waitForText("Port: probe at 0x378")) << session.capture();
  lines = session.lines();
  EXPECT_EQ(line(lines, 0), "Vextral terminal probe");
  EXPECT_EQ(line(lines, 2), "glyphs: \u263a\u2591\u2588");
  // The F1 from before is still listed, and it is alone: the two resizes did not come through as
  // keys.
  EXPECT_EQ(keyCodes(lines), (std::vector<std::string>{"00:3B"}));
}

TEST(TerminalScreenInTmux, PaletteColoursShowOnA256ColourTerminal) {
  TmuxSession session(kProbe, 80, 31);
  ASSERT_TRUE(session.waitForText("Vextral terminal probe")) << session.capture();
  auto coloured = session.lines(true);
  // Title in 50, 50, 0, text in 42, 42, 42, all on 0, 0, 40.
  EXPECT_TRUE(contains(line(coloured, 0), "38;5;184")) << line(coloured, 0);
  // The blue level 40 becomes 162, and the cube's nearest step is 175, its step 3: 16 + 3 = 19.
  // The title's 50 becomes 202, nearest to 215, step 4: 16 + 36 * 4 + 6 * 4 = 184.
  EXPECT_TRUE(contains(line(coloured, 0), "48;5;19")) << line(coloured, 0);
  EXPECT_TRUE(contains(line(coloured, 2), "38;5;248")) << line(coloured, 2);

  session.sendKeys({"c"});  // attribute 7 becomes 0, 50, 40
  ASSERT_TRUE(session.waitFor([](const auto& lines) { return contains(line(lines, 2), "38;5;43"); }, true))
      << session.capture(true);
  coloured = session.lines(true);
  EXPECT_FALSE(contains(line(coloured, 2), "38;5;248")) << "every cell in the attribute recoloured";
  // Row 5 was not part of the wait, so it shows that the change reached other text in the same
  // attribute.
  EXPECT_TRUE(contains(line(coloured, 4), "38;5;43")) << line(coloured, 4);
  EXPECT_TRUE(contains(line(coloured, 0), "38;5;184")) << "other attributes keep their colour";
}

TEST(TerminalScreenInTmux, DirectColourTerminalShowsTheExactColours) {
  TmuxSession session("TERM=tmux-direct " + kProbe, 80, 31);
  ASSERT_TRUE(session.waitForText("Vextral terminal probe")) << session.capture();
  auto coloured = session.lines(true);
  // 38;2 and 48;2 carry red, green and blue themselves, so the scaled levels show without rounding
  // to a palette: 50 gives 202, 40 gives 162, 42 gives 170 and 21 gives 85.
  EXPECT_TRUE(contains(line(coloured, 0), "38;2;202;202;0")) << line(coloured, 0);
  EXPECT_TRUE(contains(line(coloured, 0), "48;2;0;0;162")) << line(coloured, 0);
  EXPECT_TRUE(contains(line(coloured, 2), "38;2;170;170;170")) << line(coloured, 2);
  EXPECT_TRUE(contains(line(coloured, 30), "38;2;85;85;85")) << "port line in colour 8: " << line(coloured, 30);

  session.sendKeys({"c"});
  ASSERT_TRUE(session.waitFor([](const auto& lines) { return contains(line(lines, 2), "38;2;0;202;162"); }, true))
      << session.capture(true);
}

struct KeyCase {
  const char* tmuxKey;
  // Two hex digits for a plain key; keys without a character, such as F1 or the arrows, have 00:
  // in front.
  const char* code;
};

TEST(TerminalKeysInTmux, TerminalKeysArriveAsTheirCodes) {
  const std::vector<KeyCase> cases = {
      {"F1", "00:3B"},     {"F7", "00:41"},      {"F10", "00:44"},    {"F11", "00:85"},    {"F12", "00:86"},
      {"Home", "00:47"},   {"Up", "00:48"},      {"PPage", "00:49"},  {"Left", "00:4B"},   {"Right", "00:4D"},
      {"End", "00:4F"},    {"Down", "00:50"},    {"NPage", "00:51"},  {"IC", "00:52"},     {"DC", "00:53"},
      {"C-Left", "00:73"}, {"C-Right", "00:74"}, {"C-End", "00:75"},  {"C-NPage", "00:76"}, {"C-Home", "00:77"},
      {"Enter", "0D"},     {"BSpace", "08"},     {"Escape", "1B"},    {"C-c", "03"},       {"C-\\", "1C"},
      {"C-z", "1A"},       {"C-s", "13"},        {"C-q", "11"},       {"Space", "20"},     {"M", "4D"},
  };
  TmuxSession session(kProbe, 80, 31);
  ASSERT_TRUE(session.waitForText("Vextral terminal probe")) << session.capture();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // One at a time: a lone Esc is only told from a key sequence by a pause.
    session.sendKeys({cases[i].tmuxKey});
    ASSERT_TRUE(showsKeys(session, i + 1)) << cases[i].tmuxKey << '\n' << session.capture();
    const auto codes = keyCodes(session.lines());
    // Codes pile up over the loop, so after key i there must be exactly i + 1. A key sequence that
    // fell apart into several codes would break the count.
    ASSERT_EQ(codes.size(), i + 1) << "after " << cases[i].tmuxKey;
    EXPECT_EQ(codes.back(), cases[i].code) << cases[i].tmuxKey;
  }
}

TEST(TerminalKeysInTmux, WhatIsTypedIsWhatShows) {
  TmuxSession session(kProbe, 80, 31);
  ASSERT_TRUE(session.waitForText("Vextral terminal probe")) << session.capture();
  // The heart's code is Ctrl+C's: a glyph of a control code is not typed.
  session.typeText("\u2591\u00e9\u2665\u2302");
  // The heart is typed third and the house last. If the heart came through, the third code would
  // be 03 and the comparison below would fail.
  ASSERT_TRUE(showsKeys(session, 3)) << session.capture();
  const auto lines = session.lines();
  // These are the characters' places in code page 437: the light shade is B0, the e with acute 82
  // and the house 7F.
  EXPECT_EQ(keyCodes(lines), (std::vector<std::string>{"B0", "82", "7F"}));
  EXPECT_EQ(line(lines, kTypedLine), "typed: \u2591\u00e9\u2302");
}

TEST(TerminalKeysInTmux, KeysTypedWhileBusyComeOutInOrder) {
  TmuxSession session(kProbe, 80, 31);
  ASSERT_TRUE(session.waitForText("Vextral terminal probe")) << session.capture();
  // The s is reported too, as 73, so seven keys make seven codes. F1 and Left arrive as several
  // bytes each and must stay whole between their neighbours.
  session.sendKeys({"s", "1", "F1", "2", "Left", "3", "Enter"});
  ASSERT_TRUE(showsKeys(session, 7)) << session.capture();
  EXPECT_EQ(keyCodes(session.lines()), (std::vector<std::string>{"73", "31", "00:3B", "32", "00:4B", "33", "0D"}));
}

// How the probe ends, and the status its shell sees.
struct Ending {
  const char* name;
  int signal;           // sent from outside; 0 for a key
  const char* key;      // typed when no signal is sent
  // A shell reports death by a signal as 128 plus its number: SIGTERM is 15, which gives 143, and
  // an abort raises SIGABRT, 6, which gives 134.
  int shellStatus;
};

class TerminalRestoreInTmux : public ::testing::TestWithParam<Ending> {};

TEST_P(TerminalRestoreInTmux, TerminalIsAsItWasWhenTheProbeEnds) {
  const Ending ending = GetParam();
  // The exit status is echoed straight after the probe, before another command replaces $?.
  // DONE-MARKER comes last, so once it shows, the file with the modes afterwards is complete.
  const std::string script = "stty -g > before; echo READY-MARKER; " + kProbe +
                             " --pid-file=pid; echo \"exit=$?\"; stty -g > after; echo DONE-MARKER" + kStayAlive;
  TmuxSession session(script, 80, 31);
  // The probe writes its own process id. The pane's process is the shell, and a signal sent there
  // would miss the probe.
  const std::string pid = session.waitForFile("pid");
  ASSERT_FALSE(pid.empty());
  // The signal must not come before the probe has taken over the screen, or there would be nothing
  // to restore.
  ASSERT_TRUE(session.waitForText("Vextral terminal probe")) << session.capture();

  if (ending.signal != 0) {
    ASSERT_EQ(::kill(std::stoi(pid), ending.signal), 0);
  } else {
    session.sendKeys({ending.key});
  }
  ASSERT_TRUE(session.waitForText("DONE-MARKER")) << session.capture();

  const std::string screen = session.capture();
  EXPECT_TRUE(contains(screen, "exit=" + std::to_string(ending.shellStatus))) << screen;
  // Printed before the probe started, so seeing it again means that the earlier screen came back
  // and was not merely cleared.
  EXPECT_TRUE(contains(screen, "READY-MARKER")) << "the screen from before the probe: " << screen;
  EXPECT_FALSE(contains(screen, "Vextral terminal probe")) << screen;
  const std::string before = test::readText(session.directory() / "before");
  // Without this, two empty files would pass as equal modes.
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(test::readText(session.directory() / "after"), before) << "terminal modes";
}

INSTANTIATE_TEST_SUITE_P(Endings, TerminalRestoreInTmux,
                         ::testing::Values(Ending{"exit", 0, "x", 0}, Ending{"SIGTERM", SIGTERM, "", 143},
                                           Ending{"SIGHUP", SIGHUP, "", 129}, Ending{"SIGINT", SIGINT, "", 130},
                                           Ending{"SIGQUIT", SIGQUIT, "", 131}, Ending{"SIGPIPE", SIGPIPE, "", 141},
                                           Ending{"SIGALRM", SIGALRM, "", 142}, Ending{"SIGUSR1", SIGUSR1, "", 138},
                                           Ending{"SIGUSR2", SIGUSR2, "", 140}, Ending{"SIGXCPU", SIGXCPU, "", 152},
                                           Ending{"abort", 0, "a", 134}),
                         [](const auto& info) { return std::string(info.param.name); });

// The program itself on the terminal: its screen, its port line below it,
// an arrow key, and the exit that gives the terminal back.
TEST(TerminalProgramInTmux, RunsOnTheTerminalAndGivesItBack) {
  const std::string script = "stty -g > before; " + shellQuoted(VEXTRAL_BINARY) +
                             " --port=sim; echo \"exit=$?\"; stty -g > after; echo DONE-MARKER" + kStayAlive;
  // The file is written in the pane before the program starts. The doubled backslashes reach the
  // shell as \r\n, which printf turns into the line end.
  TmuxSession session("printf '10,9,100,0,888\\r\\n' > vextral.dat; " + script, 80, 31);
  ASSERT_TRUE(session.waitForText("f  =  10.000000 MHz")) << session.capture();
  // Waited for on its own, since the frequency may show before the port line does.
  ASSERT_TRUE(session.waitFor([](const auto& lines) { return !line(lines, 30).empty(); })) << session.capture();
  EXPECT_TRUE(contains(line(session.lines(), 30), "sim")) << "port line: " << line(session.lines(), 30);

  session.sendKeys({"Right"});
  ASSERT_TRUE(session.waitForText("f  =  11.000000 MHz")) << session.capture();
  session.sendKeys({"x"});
  ASSERT_TRUE(session.waitForText("DONE-MARKER")) << session.capture();
  EXPECT_TRUE(contains(session.capture(), "exit=0")) << session.capture();
  EXPECT_EQ(test::readText(session.directory() / "after"), test::readText(session.directory() / "before"));
  // The arrow raised the first field from 10 to 11 and x saved it; the other fields come back as
  // they were written.
  EXPECT_EQ(test::readText(session.directory() / "vextral.dat"), "11,9,100,0,888\r\n");
}

}  // namespace
}  // namespace vextral
