/*
 * Drives a Terminal through a pseudo terminal: the tests type raw bytes on one side and compare
 * the key codes that poll() gives, or present frames and search the escape sequences that come
 * out. The helpers supply a Terminal that reads and writes the slave side, and one picture that
 * the drawing tests share. The tests take pty.output() as what was sent since the last call, so
 * they call it once to drop the opening or an earlier frame and again to see a single step.
 * Several end the Terminal with reset() while the pty is still open, to check what it sends and
 * restores on its way out. The death tests do the same with a forked child that a signal kills.
 */
#include "ui/terminal/terminal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "support/frames.h"
#include "support/wait_for_key.h"
#include "common/program_error.h"
#include "ui/key_codes.h"
#include "support/pseudo_terminal.h"
#include "ui/terminal_keys.h"

namespace vextral {
namespace {

using test::waitForKey;

using namespace std::chrono_literals;
using test::PseudoTerminal;

// Turns a code into text such as "00 3B" for F1, so that NUL and control characters can be read in
// a failure message. A missing key becomes "none", which lets one comparison catch both a wrong
// key and no key.
std::string hex(const std::optional<KeyCode>& code) {
  if (!code) return "none";
  std::string out;
  // Unsigned, because plain char may be signed: 0xB0 would then shift to a negative index into
  // kDigits instead of 11.
  for (unsigned char c : *code) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (!out.empty()) out += ' ';
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Input and output are the same slave descriptor, so the pty has to outlive the Terminal. The
// unique_ptr lets a test end the Terminal early with reset() and then look at what that sent.
std::unique_ptr<Terminal> openTerminal(const PseudoTerminal& pty, const std::string& type) {
  TerminalOptions options;
  options.inputFd = pty.slave();
  options.outputFd = pty.slave();
  options.type = type;
  // Signal handlers belong to the whole test process, so ordinary tests leave them alone. The
  // tests about signals build their own options without this line.
  options.restoreOnSignals = false;
  return std::make_unique<Terminal>(options);
}

// A main screen in miniature.
TextScreen mainScreen() {
  TextScreen screen;
  screen.setGraphicsMode();
  // The window reaches row 30, which makes this screen taller than the untouched TextScreen that
  // fits a terminal of 25 rows.
  screen.setTextWindow(1, 30);
  // A palette value is blue * 65536 + green * 256 + red, each from 0 to 63. So 2621440 = 40 *
  // 65536 is blue 40, and 12850 = 50 * 256 + 50 is green 50 with red 50, a yellow. Scaled by 255 /
  // 63, 50 becomes 202 (hex CA) and 40 becomes 162 (hex A2), the numbers the colour tests look
  // for.
  screen.setPalette(0, 2621440);
  screen.setPalette(14, 12850);
  screen.setColor(14);
  screen.moveCursor(1, 20);
  screen.writeLine("TITLE OF THE SCREEN");
  screen.setColor(7);
  // Thirteen lines, on the odd rows from 3 to 27. In each one the two numbers start at columns 22
  // and 62, and ChangedFieldsSendOnlyTheirCells writes over exactly these places, so moving the
  // text here breaks that test.
  for (int row = 3; row <= 27; row += 2) {
    screen.moveCursor(row, 1);
    screen.writeLine("label ........ value 12345.678901 MHz   label ........ value 12345.678901 MHz");
  }
  screen.moveCursor(29, 1);
  // Characters 1, 176 and 219 of code page 437: smiling face, light shade and full block. The
  // first is a control character by number, so it shows whether screen bytes are drawn as glyphs
  // or sent as they are.
  screen.writeLine(std::string("\x01\xb0\xdb", 3));
  return screen;
}

struct KeyCase {
  const char* name;
  std::string typed;
  KeyCode expected;
};

class TerminalKeysTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { terminal = openTerminal(pty, GetParam()); }

  // Gives up after five seconds with nullopt, so a sequence that is never decoded fails as "none"
  // instead of hanging the run. The wait comes first because poll() does not wait for input.
  std::optional<KeyCode> nextKey() {
    if (!waitForKey(*terminal, 5s)) return std::nullopt;
    return terminal->poll();
  }

  // Declared before terminal, since members are destroyed in reverse order: the Terminal still
  // needs an open pty when it restores the modes.
  PseudoTerminal pty;
  std::unique_ptr<Terminal> terminal;
};

// Sequences as xterm, tmux and screen send them with the keypad in
// application mode, which the terminal's description asks for.
TEST_P(TerminalKeysTest, TerminalKeysArriveAsTheirKeyCodes) {
  const std::vector<KeyCase> cases = {
      {"F1", "\x1bOP", KeyCode(keys::kF1)},
      {"F7", "\x1b[18~", KeyCode(keys::kF7)},
      {"F10", "\x1b[21~", KeyCode(keys::kF10)},
      {"F11", "\x1b[23~", KeyCode(keys::kF11)},
      {"F12", "\x1b[24~", KeyCode(keys::kF12)},
      {"Up", "\x1bOA", KeyCode(keys::kUp)},
      {"Down", "\x1bOB", KeyCode(keys::kDown)},
      {"Right", "\x1bOC", KeyCode(keys::kRight)},
      {"Left", "\x1bOD", KeyCode(keys::kLeft)},
      {"PgUp", "\x1b[5~", KeyCode(keys::kPgUp)},
      {"PgDn", "\x1b[6~", KeyCode(keys::kPgDn)},
      {"Ins", "\x1b[2~", KeyCode(keys::kIns)},
      {"Del", "\x1b[3~", KeyCode(keys::kDel)},
      {"Ctrl+Left", "\x1b[1;5D", KeyCode(keys::kCtrlLeft)},
      {"Ctrl+Right", "\x1b[1;5C", KeyCode(keys::kCtrlRight)},
      {"Ctrl+Home", "\x1b[1;5H", KeyCode(keys::kCtrlHome)},
      {"Ctrl+End", "\x1b[1;5F", KeyCode(keys::kCtrlEnd)},
      {"Ctrl+PgDn", "\x1b[6;5~", KeyCode(keys::kCtrlPgDn)},
      {"Shift+Left", "\x1b[1;2D", editingKeyCode(EditingKey::Left, kShift)},
      {"Alt+Up", "\x1b[1;3A", editingKeyCode(EditingKey::Up, kAlt)},
      {"Enter", "\r", KeyCode(keys::kEnter)},
      {"Backspace", "\x7f", KeyCode(keys::kBackspace)},
      {"Ctrl+H", "\b", KeyCode(keys::kBackspace)},
      {"Esc", "\x1b", KeyCode(keys::kEsc)},
      {"Ctrl+C", "\x03", KeyCode(keys::kCtrlC)},
      {"Ctrl+\\", "\x1c", KeyCode{"\x1c"}},
      {"Ctrl+Z", "\x1a", KeyCode{"\x1a"}},
      {"Ctrl+S", "\x13", KeyCode{"\x13"}},
      {"Ctrl+Q", "\x11", KeyCode{"\x11"}},
      {"M", "M", KeyCode{"M"}},
      {"light shade", "\u2591", KeyCode{"\xb0"}},
      {"e acute", "\u00e9", KeyCode{"\x82"}},
  };
  // All cases go through one Terminal, so a key must leave nothing behind for the next. The second
  // poll() checks this: a sequence decoded only in part would give its remaining bytes as extra
  // keys.
  for (const KeyCase& c : cases) {
    pty.type(c.typed);
    EXPECT_EQ(hex(nextKey()), hex(c.expected)) << c.name;
    EXPECT_EQ(hex(terminal->poll()), "none") << "after " << c.name;
  }
}

// Home, End and the keypad's Enter differ between the descriptions; each
// one's own sequences must decode.
TEST_P(TerminalKeysTest, KeysEachDescriptionSendsItsOwnWay) {
  const std::string type = GetParam();
  // rfind with position 0 can match only at the start, so this is a prefix test. Descriptions that
  // are not xterm's use the numbered forms, ESC [ 1 ~ for Home and ESC [ 4 ~ for End.
  const bool xterm = type.rfind("xterm", 0) == 0;
  pty.type(xterm ? "\x1bOH" : "\x1b[1~");
  EXPECT_EQ(hex(nextKey()), hex(KeyCode(keys::kHome)));
  pty.type(xterm ? "\x1bOF" : "\x1b[4~");
  EXPECT_EQ(hex(nextKey()), hex(KeyCode(keys::kEnd)));
  if (xterm) {
    pty.type("\x1bOM");
    EXPECT_EQ(hex(nextKey()), hex(KeyCode(keys::kEnter)));
  }
}

TEST_P(TerminalKeysTest, KeysTypedAheadComeOutOldestFirst) {
  // Thirteen bytes but six keys: a, b, F1, c, Ctrl+Left and Enter.
  pty.type("ab\x1bOPc\x1b[1;5D\r");
  ASSERT_TRUE(waitForKey(*terminal, 5s));
  std::vector<std::string> seen;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // poll() may come up empty while the rest of the input is still on its way, so the loop waits
  // briefly and tries again. The deadline ends it if a key is lost, and the comparison below then
  // shows which ones came.
  while (seen.size() < 6 && std::chrono::steady_clock::now() < deadline) {
    if (auto key = terminal->poll()) seen.push_back(hex(key));
    else waitForKey(*terminal, 100ms);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"61", "62", "00 3B", "63", "00 73", "0D"}));
  EXPECT_EQ(hex(terminal->poll()), "none");
}

INSTANTIATE_TEST_SUITE_P(Descriptions, TerminalKeysTest,
                         ::testing::Values("xterm-256color", "tmux-256color", "screen-256color"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             // Test names may hold only letters, digits and underscores, so
                             // "xterm-256color" becomes "xterm_256color".
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

class TerminalTest : public ::testing::Test {
 protected:
  PseudoTerminal pty;
};

TEST_F(TerminalTest, PollWithNoKeyWaitingReturnsNothing) {
  auto terminal = openTerminal(pty, "xterm-256color");
  EXPECT_FALSE(terminal->poll().has_value());
  EXPECT_FALSE(waitForKey(*terminal, 20ms));
  EXPECT_FALSE(terminal->poll().has_value());
}

TEST_F(TerminalTest, WaitingWakesForAKeyTypedMeanwhile) {
  auto terminal = openTerminal(pty, "xterm-256color");
  std::thread typist([&] {
    std::this_thread::sleep_for(50ms);
    pty.type("x");
  });
  const bool woke = waitForKey(*terminal, 30s);
  // Joined before the assertion: a failing ASSERT_TRUE returns at once, and destroying a thread
  // that is still joinable would terminate the whole test program.
  typist.join();
  ASSERT_TRUE(woke);
  EXPECT_EQ(hex(terminal->poll()), "78");
}

TEST_F(TerminalTest, DiscardingThrowsAwayTheKeysTypedAhead) {
  auto terminal = openTerminal(pty, "xterm-256color");
  pty.type("abc");
  ASSERT_TRUE(waitForKey(*terminal, 5s));
  terminal->discardPending();
  EXPECT_FALSE(terminal->poll().has_value());
  // A key typed after the discard must still arrive, so discarding empties what is waiting without
  // shutting the input.
  pty.type("d");
  ASSERT_TRUE(waitForKey(*terminal, 5s));
  EXPECT_EQ(hex(terminal->poll()), "64");
}

TEST_F(TerminalTest, ClosedTerminalEndsTheInputOnceTheKeysAreRead) {
  auto terminal = openTerminal(pty, "xterm-256color");
  pty.type("q");
  ASSERT_TRUE(waitForKey(*terminal, 5s));
  pty.hangUp();
  EXPECT_EQ(hex(terminal->poll()), "71");
  // The wait reports true although no key is left. That sends a caller on to poll(), which is
  // where the end of the input shows up as an error; a wait that reported false would keep it
  // waiting for good.
  EXPECT_TRUE(waitForKey(*terminal, 5s));
  try {
    terminal->poll();
    FAIL() << "no error at the end of the input";
  } catch (const ProgramError& error) {
    EXPECT_STREQ(error.what(), "Input past end of file");
  }
}

TEST_F(TerminalTest, OutputThatIsNoTerminalIsRefused) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  TerminalOptions options;
  // The input is a real terminal, so the refusal can only come from the pipe on the output side.
  options.inputFd = pty.slave();
  options.outputFd = pipeFds[1];
  options.type = "xterm-256color";
  options.restoreOnSignals = false;
  EXPECT_THROW(Terminal{options}, std::runtime_error);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

struct ModeCase {
  const char* type;
  ColourMode expected;
};

TEST_F(TerminalTest, ColourModeFollowsTheDescription) {
  const ModeCase cases[] = {
      {"xterm-direct", ColourMode::Direct},        {"tmux-direct", ColourMode::Direct},
      {"xterm-256color", ColourMode::Fixed256},    {"xterm-88color", ColourMode::Fixed88},
      {"xterm-16color", ColourMode::Redefinable},
      {"tmux-256color", ColourMode::Fixed256},     {"screen-256color", ColourMode::Fixed256},
      {"linux", ColourMode::Fixed8},               {"vt100", ColourMode::Monochrome},
  };
  // Each Terminal is a temporary that is gone before the next one opens, so one pty serves all the
  // descriptions in turn.
  for (const ModeCase& c : cases) EXPECT_EQ(openTerminal(pty, c.type)->colourMode(), c.expected) << c.type;
}

TEST_F(TerminalTest, FirstFrameDrawsTheWholeScreenWithPcGlyphs) {
  auto terminal = openTerminal(pty, "tmux-256color");
  // Drops what opening the Terminal sent, so that the searches below see the frame alone.
  pty.output();
  terminal->present(test::frameOf(mainScreen()));
  const std::string frame = pty.output();
  EXPECT_NE(frame.find("TITLE OF THE SCREEN"), std::string::npos);
  EXPECT_NE(frame.find("\u263a\u2591\u2588"), std::string::npos);
  // Colour 184 is 16 + 36 * 4 + 6 * 4 + 0 in the 6 by 6 by 6 cube. Its level 4 is 215, the nearest
  // to 202. The blue of 162 is nearest to level 3, 175, which gives 16 + 3 = 19 for the
  // background.
  EXPECT_NE(frame.find("38;5;184"), std::string::npos) << "title in yellow 50, 50, 0";
  EXPECT_NE(frame.find("48;5;19"), std::string::npos) << "background dark blue 0, 0, 40";
}

TEST_F(TerminalTest, UnchangedScreenSendsNothing) {
  auto terminal = openTerminal(pty, "tmux-256color");
  TextScreen screen = mainScreen();
  terminal->present(test::frameOf(screen));
  pty.output();
  terminal->present(test::frameOf(screen));
  EXPECT_EQ(pty.output(), "");
}

// An arrow press changes a digit of the frequency and a digit of the
// receiver frequencies; only those cells may go to the terminal.
TEST_F(TerminalTest, ChangedFieldsSendOnlyTheirCells) {
  auto terminal = openTerminal(pty, "tmux-256color");
  TextScreen screen = mainScreen();
  terminal->present(test::frameOf(screen));
  const std::size_t fullFrame = pty.output().size();

  screen.moveCursor(9, 22);
  // Differs from the old 12345.678901 in one digit, the 8 that becomes 9, so of the 24 characters
  // written in the two places just two cells really change.
  screen.writeText("12345.679901");
  screen.moveCursor(15, 62);
  screen.writeText("12345.679901");
  terminal->present(test::frameOf(screen));
  const std::string update = pty.output();
  EXPECT_NE(update.find('9'), std::string::npos);
  EXPECT_EQ(update.find("label"), std::string::npos);
  // Room for two cursor moves, two digits and some attributes, far below the size of even one line
  // of the screen with its escape sequences.
  EXPECT_LT(update.size(), 64u) << update;
  EXPECT_GT(fullFrame, 2000u);
}

// Only a 16-colour terminal has its colours redefined: it has no others.
TEST_F(TerminalTest, RedefinableColoursChangeWithoutRedrawingCells) {
  auto terminal = openTerminal(pty, "xterm-16color");
  TextScreen screen = mainScreen();
  terminal->present(test::frameOf(screen));
  const std::string first = pty.output();
  // Attribute 14 owns colour 11, its default bright yellow.
  EXPECT_NE(first.find("\x1b]4;11;rgb:CA/CA/00\x1b\\"), std::string::npos);

  screen.setPalette(14, 2634240);
  terminal->present(test::frameOf(screen));
  const std::string update = pty.output();
  // The entry number comes from the swapped colour bits. Attribute 14 is bright (8) with red (4)
  // and green (2); a terminal counts red as 1 and green as 2, which gives 8 + 3 = 11. The sequence
  // is 21 bytes long, so the limit of 40 leaves no room for redrawn text.
  EXPECT_NE(update.find("\x1b]4;11;rgb:00/CA/A2\x1b\\"), std::string::npos);
  EXPECT_EQ(update.find("TITLE"), std::string::npos);
  EXPECT_LT(update.size(), 40u);

  terminal.reset();
  EXPECT_NE(pty.output().find("\x1b]104\a"), std::string::npos) << "the terminal's own colours back";
}

struct PaletteCase {
  const char* type;
  const char* title;  // the title's colour in yellow 50, 50, 0
};

// A user's colour theme lives in the first 16 entries: terminals that could
// redefine them but have fixed colours to spare keep it untouched.
TEST_F(TerminalTest, LargePalettesAreNeverRedefined) {
  const PaletteCase cases[] = {{"xterm-256color", "38;5;184"}, {"xterm-88color", "38;5;56"},
                               {"xterm-direct", "38:2::202:202:0"}};
  for (const PaletteCase& c : cases) {
    // A pty of its own for each type, read only after the Terminal has ended. The output then
    // covers opening, three frames and closing, and a palette sequence at any of these points is
    // caught.
    PseudoTerminal terminalPty;
    auto terminal = openTerminal(terminalPty, c.type);
    TextScreen screen = mainScreen();
    terminal->present(test::frameOf(screen));
    screen.setPalette(14, 2634240);
    terminal->present(test::frameOf(screen));
    // Back to the first yellow, so a change in both directions is covered.
    screen.setPalette(14, 12850);
    terminal->present(test::frameOf(screen));
    terminal.reset();
    const std::string output = terminalPty.output();
    EXPECT_NE(output.find(c.title), std::string::npos) << c.type;
    EXPECT_EQ(output.find("\x1b]4;"), std::string::npos) << c.type << ": a palette entry was set";
    EXPECT_EQ(output.find("\x1b]104"), std::string::npos) << c.type << ": the palette was reset";
  }
}

// The attribute sequence in force where text starts in the output.
std::string attributesBefore(const std::string& output, const std::string& text) {
  const auto at = output.find(text);
  if (at == std::string::npos) return "(no " + text + ")";
  // Searches backwards from the text for the nearest sequence, then forwards for the m that closes
  // it. If another kind of sequence such as a cursor move stands last, the m is missing or lies
  // beyond the text, and the answer is "(none)". From ESC [ 0 ; 1 m before the text the result is
  // "0;1".
  const auto start = output.rfind("\x1b[", at);
  const auto end = start == std::string::npos ? std::string::npos : output.find('m', start);
  if (end == std::string::npos || end > at) return "(none)";
  return output.substr(start + 2, end - start - 2);
}

// Bold is parameter 1, which may stand alone, after others as in "0;1", or first as in "1;7".
bool isBold(const std::string& attributes) {
  return attributes == "1" || attributes.find(";1") != std::string::npos || attributes.rfind("1;", 0) == 0;
}

TEST_F(TerminalTest, WithoutColoursBrightTextIsBold) {
  auto terminal = openTerminal(pty, "vt100");
  terminal->present(test::frameOf(mainScreen()));
  const std::string output = pty.output();
  // The title's colour 14 has the bright bit, 8, and the labels' colour 7 does not. Without
  // colours bold is what keeps the two apart.
  EXPECT_TRUE(isBold(attributesBefore(output, "TITLE OF THE SCREEN"))) << attributesBefore(output, "TITLE");
  EXPECT_FALSE(isBold(attributesBefore(output, "label"))) << attributesBefore(output, "label");
}

TEST_F(TerminalTest, DirectColourTerminalsGetTheExactRgb) {
  auto terminal = openTerminal(pty, "xterm-direct");
  terminal->present(test::frameOf(mainScreen()));
  const std::string frame = pty.output();
  // The empty field between the two colons is the colour space, which is left out; red, green and
  // blue follow.
  EXPECT_NE(frame.find("38:2::202:202:0"), std::string::npos);
  EXPECT_NE(frame.find("48:2::0:0:162"), std::string::npos);
}

TEST_F(TerminalTest, FixedColourPaletteChangeRedrawsTheCellsInThatColour) {
  auto terminal = openTerminal(pty, "tmux-256color");
  TextScreen screen = mainScreen();
  terminal->present(test::frameOf(screen));
  pty.output();
  screen.setPalette(14, 2634240);  // 0, 50, 40: colour 43
  terminal->present(test::frameOf(screen));
  const std::string update = pty.output();
  // Green 202 is nearest to level 4 and blue 162 to level 3, so the index is 16 + 6 * 4 + 3 = 43.
  // The entries are fixed here, so a new colour can only show if the title's cells are sent again.
  EXPECT_NE(update.find("38;5;43"), std::string::npos) << update;
  EXPECT_NE(update.find("TITLE OF THE SCREEN"), std::string::npos);
  EXPECT_EQ(update.find("label"), std::string::npos);
}

TEST_F(TerminalTest, PortLineIsShownAndReplaced) {
  auto terminal = openTerminal(pty, "tmux-256color");
  PanelFrame frame = test::frameOf(mainScreen());
  terminal->present(frame);
  frame.portLine = "LPT1 at 0x378";
  terminal->present(frame);
  EXPECT_NE(pty.output().find("LPT1 at 0x378"), std::string::npos);
  // Two characters differ, the 1 of LPT1 and the 3 of 0x378, and both become 2.
  frame.portLine = "LPT2 at 0x278";
  terminal->present(frame);
  const std::string update = pty.output();
  EXPECT_NE(update.find("2"), std::string::npos);
  EXPECT_EQ(update.find("LPT"), std::string::npos) << "only the changed characters";
}

TEST_F(TerminalTest, BellSoundsWithoutDrawing) {
  auto terminal = openTerminal(pty, "tmux-256color");
  PanelFrame frame = test::frameOf(mainScreen());
  terminal->present(frame);
  pty.output();
  frame.bells = 1;
  terminal->present(frame);
  // Compares the whole output, so a cursor move or an attribute sent along with the bell fails
  // too.
  EXPECT_EQ(pty.output(), "\a");
}

TEST_F(TerminalTest, EndingRestoresTheTerminalModes) {
  termios before{};
  ASSERT_EQ(::tcgetattr(pty.slave(), &before), 0);
  auto terminal = openTerminal(pty, "tmux-256color");
  termios during{};
  ASSERT_EQ(::tcgetattr(pty.slave(), &during), 0);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw while it runs";
  terminal.reset();
  termios after{};
  ASSERT_EQ(::tcgetattr(pty.slave(), &after), 0);
  // The flag words are compared whole, not just the three bits tested above, so any other mode
  // that was switched off has to come back as well.
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_NE(pty.output().find("\x1b[?1049l"), std::string::npos) << "back from the alternate screen";
}

// Too small for the screen, the terminal shows no grid: no key may act
// blind, and Ctrl+C still gets out.
TEST(TerminalTooSmall, KeysAreDroppedWithTheBellAndCtrlCEndsWithoutASave) {
  PseudoTerminal pty(24, 80);
  auto terminal = openTerminal(pty, "xterm-256color");
  terminal->present(test::frameOf(mainScreen()));
  EXPECT_NE(pty.output().find("Vextral needs a terminal of at least 80"), std::string::npos);

  pty.type("l\x1bOC5");  // l, Right, 5
  // A dropped key must not wake the wait, or a caller would poll for a key that is not there. Five
  // bytes were typed, but the arrow's three make one key, hence three bells.
  EXPECT_FALSE(waitForKey(*terminal, 300ms));
  EXPECT_FALSE(terminal->poll().has_value());
  EXPECT_EQ(pty.output(), "\a\a\a") << "one bell for each key dropped";

  pty.type("\x03");
  try {
    ASSERT_TRUE(waitForKey(*terminal, 5s));
    terminal->poll();
    FAIL() << "Ctrl+C did not end the program";
  } catch (const ProgramExit& exit) {
    // 128 + SIGINT is 130, the status a shell reports for a program that Ctrl+C ended. It comes as
    // an exception from poll(), since the terminal is raw and sends no signal for the key.
    EXPECT_EQ(exit.status, 128 + SIGINT);
  }
}

TEST(TerminalTooSmall, TheStartupScreenTakesKeysWhereItFits) {
  PseudoTerminal pty(25, 80);
  auto terminal = openTerminal(pty, "xterm-256color");
  terminal->present(test::frameOf(TextScreen{}));
  pty.type("l");
  ASSERT_TRUE(waitForKey(*terminal, 5s));
  EXPECT_EQ(hex(terminal->poll()), "6C");
}

struct TypeCase {
  const char* name;
  const char* type;
  // An empty reason marks a type that can be used.
  const char* reason;
};

TEST(TerminalType, UnusableTypesAreNamedWithTheirReason) {
  const TypeCase cases[] = {
      {"Unset", "", "TERM is not set"},
      {"Dumb", "dumb", "the terminal type \"dumb\" cannot place the cursor"},
      {"Unknown", "no-such-terminal-type", "the terminal type \"no-such-terminal-type\" is unknown to terminfo"},
      {"Xterm", "xterm-256color", ""},
      {"Vt100", "vt100", ""},
      {"Linux", "linux", ""},
  };
  PseudoTerminal pty;
  for (const TypeCase& c : cases) {
    EXPECT_EQ(unusableTerminalType(c.type, pty.slave()), c.reason) << c.name;
    // An empty type is $TERM's for a Terminal.
    if (*c.reason != '\0' && *c.type != '\0') {
      try {
        openTerminal(pty, c.type);
        // ADD_FAILURE records the failure and goes on, where FAIL would return and leave the
        // remaining types untested.
        ADD_FAILURE() << c.name << " was taken";
      } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), std::string(c.reason)) << c.name;
      }
    }
  }
}

// Without an alternate screen the panel would stay under the shell's prompt.
TEST(TerminalEnd, TerminalsWithoutAnAlternateScreenAreLeftClearedWithTheCursorHome) {
  const std::pair<const char*, const char*> cases[] = {{"linux", "\x1b[H\x1b[J"}, {"vt100", "\x1b[H\x1b[J"}};
  for (const auto& [type, clear] : cases) {
    PseudoTerminal pty;
    auto terminal = openTerminal(pty, type);
    terminal->present(test::frameOf(mainScreen()));
    pty.output();
    terminal.reset();
    const std::string end = pty.output();
    // Has to come before the subtraction below, which would wrap round for an output shorter than
    // the expected ending.
    ASSERT_GE(end.size(), std::string(clear).size()) << type;
    EXPECT_EQ(end.substr(end.size() - std::string(clear).size()), clear) << type << ": the last thing sent";
  }
  PseudoTerminal pty;
  auto terminal = openTerminal(pty, "xterm-256color");
  terminal->present(test::frameOf(mainScreen()));
  pty.output();
  terminal.reset();
  EXPECT_EQ(pty.output().find("\x1b[H\x1b[2J"), std::string::npos) << "the alternate screen is left as it was";
}

// Under nohup SIGHUP is ignored, in the background SIGINT: a Terminal must
// not make them deadly, and gives the others back when it goes.
TEST_F(TerminalTest, IgnoredSignalsStayIgnoredAndTheOthersAreGivenBack) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction hangUpBefore {};
  struct sigaction terminateBefore {};
  ASSERT_EQ(::sigaction(SIGHUP, &ignore, &hangUpBefore), 0);
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &terminateBefore), 0);

  TerminalOptions options;
  options.inputFd = pty.slave();
  options.outputFd = pty.slave();
  options.type = "tmux-256color";
  // restoreOnSignals keeps its default here, so this Terminal installs handlers. SIGHUP was set to
  // ignored beforehand, because the Terminal has to find it that way when it opens.
  auto terminal = std::make_unique<Terminal>(options);
  struct sigaction now {};
  ::sigaction(SIGHUP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  ::sigaction(SIGTERM, nullptr, &now);
  EXPECT_NE(now.sa_handler, terminateBefore.sa_handler) << "SIGTERM restores the terminal";

  terminal.reset();
  ::sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, terminateBefore.sa_handler);
  ::sigaction(SIGHUP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  ::sigaction(SIGHUP, &hangUpBefore, nullptr);
}

// After a stop the shell had the terminal: its modes (echo, lines, Ctrl+C
// as SIGINT) and its text on the screen. The SIGCONT that lets the program
// go on brings back the program's modes and the whole screen, at the next
// wait for keys or, where keys come from elsewhere, at the next frame.
TEST_F(TerminalTest, GoingOnAfterAStopSetsTheTerminalUpAndRedrawsIt) {
  // Each entry is one way for the program to notice that it goes on. The wait must also report no
  // key, since being interrupted by the signal is not input.
  const std::pair<const char*, std::function<void(Terminal&)>> wakes[] = {
      {"TheWaitForKeys", [](Terminal& terminal) { EXPECT_FALSE(waitForKey(terminal, 50ms)); }},
      {"TheNextFrame", [](Terminal& terminal) { terminal.present(test::frameOf(mainScreen())); }},
  };
  for (const auto& [name, wake] : wakes) {
    SCOPED_TRACE(name);
    termios shell{};
    ASSERT_EQ(::tcgetattr(pty.slave(), &shell), 0);
    TerminalOptions options;
    options.inputFd = pty.slave();
    options.outputFd = pty.slave();
    options.type = "tmux-256color";
    auto terminal = std::make_unique<Terminal>(options);
    terminal->present(test::frameOf(mainScreen()));
    pty.output();

    // Plays the shell's part by putting back the modes saved before the Terminal opened. The
    // process is never really stopped: raise() returns once the handler has run, and the set-up is
    // checked after wake().
    ASSERT_EQ(::tcsetattr(pty.slave(), TCSANOW, &shell), 0);
    ASSERT_EQ(::raise(SIGCONT), 0);
    wake(*terminal);

    termios resumed{};
    ASSERT_EQ(::tcgetattr(pty.slave(), &resumed), 0);
    EXPECT_EQ(resumed.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw again";
    const std::string redrawn = pty.output();
    // The frame is the same as before, for which a Terminal otherwise sends nothing. Seeing the
    // title again shows that what it remembered of the screen was dropped.
    EXPECT_NE(redrawn.find("TITLE OF THE SCREEN"), std::string::npos) << "the whole screen again";
    EXPECT_NE(redrawn.find("\x1b[?1049h"), std::string::npos) << "on the alternate screen";
    // No line end follows, so in the shell's line mode this key would never be delivered.
    pty.type("x");
    ASSERT_TRUE(waitForKey(*terminal, 5s));
    EXPECT_EQ(hex(terminal->poll()), "78") << "a key, not a line";

    terminal.reset();
    struct sigaction now {};
    ::sigaction(SIGCONT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "given back with the terminal";
  }
}

// How the process that owns the terminal dies.
struct Death {
  const char* name;
  int signal;
  // True if the parent sends the signal with kill(), false if the child raises it on itself.
  bool fromOutside;
};

class TerminalDeathTest : public ::testing::TestWithParam<Death> {};

TEST_P(TerminalDeathTest, TerminalIsRestoredWhenTheProcessDies) {
  const Death death = GetParam();
  PseudoTerminal pty;
  termios before{};
  ASSERT_EQ(::tcgetattr(pty.slave(), &before), 0);
  // The child writes one byte here once its frame is drawn. Without it the parent could send the
  // signal before the Terminal is set up, and there would be nothing to restore.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The sanitizers report the fault on the way out; that is expected.
    ::dup2(::open("/dev/null", O_WRONLY), STDERR_FILENO);
    TerminalOptions options;
    options.inputFd = pty.slave();
    options.outputFd = pty.slave();
    options.type = "tmux-256color";
    Terminal terminal(options);
    terminal.present(test::frameOf(mainScreen()));
    if (::write(ready[1], "r", 1) != 1) ::_exit(3);
    if (!death.fromOutside) ::raise(death.signal);
    // The child must never return into the test framework, which would run the remaining tests
    // twice. It also never reaches the Terminal's destructor, so the modes can only be restored by
    // what happens on the signal.
    for (;;) ::pause();
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  if (death.fromOutside) ::kill(child, death.signal);
  int status = 0;
  // Waits for the child's end before looking at the modes and the output, so that whatever runs on
  // the signal has finished.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(ready[0]);
  ::close(ready[1]);

  // The sanitizers may take a fault over and exit; any other death shows
  // the signal.
  if (death.signal != SIGSEGV && death.signal != SIGBUS && death.signal != SIGFPE) {
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    // The child has to die of the very signal it got. A handler that restored the terminal and
    // then simply exited would hide the cause from whoever started the program.
    EXPECT_EQ(WTERMSIG(status), death.signal);
  } else {
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  termios after{};
  ASSERT_EQ(::tcgetattr(pty.slave(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  const std::string output = pty.output();
  // The last such sequence must come after the title, which proves that the alternate screen was
  // left at the end and not at some point before the frame.
  const auto leftScreen = output.rfind("\x1b[?1049l");
  ASSERT_NE(leftScreen, std::string::npos);
  EXPECT_GT(leftScreen, output.find("TITLE OF THE SCREEN"));
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalDeathTest,
                         ::testing::Values(Death{"SIGTERM", SIGTERM, true}, Death{"SIGHUP", SIGHUP, true},
                                           Death{"SIGINT", SIGINT, true}, Death{"SIGQUIT", SIGQUIT, true},
                                           Death{"SIGPIPE", SIGPIPE, true}, Death{"SIGALRM", SIGALRM, true},
                                           Death{"SIGUSR1", SIGUSR1, true}, Death{"SIGUSR2", SIGUSR2, true},
                                           Death{"SIGXCPU", SIGXCPU, true}, Death{"SIGSEGV", SIGSEGV, true},
                                           Death{"SIGBUS", SIGBUS, false}, Death{"SIGFPE", SIGFPE, false},
                                           Death{"SIGILL", SIGILL, false}, Death{"abort", SIGABRT, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vextral
