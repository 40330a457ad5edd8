/*
 * Runs the program inside tmux panes, sends it keys and compares the text it draws with what is
 * expected. In the fixture, start() builds a shell command that records the terminal's modes and
 * the process id around the run; a test then waits for a text, sends the next keys, and finishes
 * by checking exit status, modes and settings file. Waiting for the screen before each step
 * matters, because the program draws and reads at its own pace. Two tests outside the fixture
 * build their own session, as they need a different command line or an interactive shell.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux_session.h"
#include "support/read_text.h"

namespace vextral::test {
namespace {

// The real program on an 80 x 31 terminal: its 30 rows and the port line.
// The shell then says how it ended and stays, so the pane can be read.
class ProgramInTmux : public ::testing::Test {
 protected:
  // environment: set before the program, as "TERM=vt100 " or "env -u TERM ";
  // launcher: the command that starts the program, as "prlimit --nofile=5 ".
  void start(const std::string& settings, const std::string& environment = "", int columns = 80, int rows = 31,
             const std::string& launcher = "") {
    // The order of the parts matters. The inner shell writes its process id and then becomes the
    // program through exec, so the id stays valid. EXIT follows at once, while $? is still the
    // program's status, and DONE is printed only after "after" is written, so whoever has seen
    // DONE can read both mode files.
    std::string command = "stty -g > before; ";
    // The settings are printf's format string, so a percent sign in them would be taken as a
    // conversion.
    if (!settings.empty()) command += "printf " + shellQuoted(settings) + " > vextral.dat; ";
    // The program's own process id goes to "pid", for the signal tests.
    command += environment + "sh -c 'echo $$ > pid; exec " + launcher + "\"$0\" --port=sim' " + shellQuoted(VEXTRAL_BINARY) +
               "; echo \"EXIT=$?\"; stty -g > after; echo DONE; exec sleep 600";
    // A test that loops calls start() again. The new session is built first, and the one it
    // replaces is destroyed after that.
    session = std::make_unique<TmuxSession>(command, columns, rows);
  }

  // Rows count from 1 as on the terminal, so row(10) is lines[9], and number must not be below 1.
  // A row past the end of the capture reads as empty. The screen is read as it is now, without
  // waiting, so call shows() first.
  std::string row(int number) const {
    const auto lines = session->lines();
    return number <= static_cast<int>(lines.size()) ? lines[number - 1] : std::string{};
  }
  bool shows(const std::string& text) const { return session->waitForText(text); }
  std::string file(const std::string& name) const { return readText(session->directory() / name); }
  // A failed ASSERT leaves only this helper, and the calling test goes on with its next line.
  void expectEndedWith(int status) const {
    ASSERT_TRUE(shows("DONE")) << session->capture();
    EXPECT_NE(session->capture().find("EXIT=" + std::to_string(status)), std::string::npos) << session->capture();
    EXPECT_EQ(file("after"), file("before")) << "the terminal's modes are given back";
  }

  // Empty until start() has run; the other helpers use it unchecked.
  std::unique_ptr<TmuxSession> session;
};

// One session walks through the panel, so each step starts from the values the step before left
// behind.
TEST_F(ProgramInTmux, StartScreenHelpArrowsEntryAndExit) {
  start("10,9,100,0,888\r\n");
  ASSERT_TRUE(shows("<F1> help,    <x> or <F7> out")) << session->capture();
  EXPECT_EQ(row(4), "         Vextral");
  EXPECT_EQ(row(9), "                                  -> upper  19.000000 MHz");
  EXPECT_EQ(row(10), "         <1> f  =  10.000000 MHz                            <6> Att=   0.0 dB");
  EXPECT_EQ(row(23), "         <s> fstep  1000.000 kHz");
  EXPECT_EQ(row(31), "simulated chip (--port=sim)");
  // With 31 rows, the 30 of the screen and the port line fill the terminal. The next test adds one
  // row and gets the chip view.
  EXPECT_EQ(session->capture().find("FTW "), std::string::npos) << "no row for the chip view";

  session->sendKeys({"F1"});
  ASSERT_TRUE(shows("****   Remarks on Vextral         ****")) << session->capture();
  session->sendKeys({"Space"});
  ASSERT_TRUE(shows("Stroke the following keys to give input values:")) << session->capture();
  session->sendKeys({"Space"});
  ASSERT_TRUE(shows("(esc out  space bar back)")) << session->capture();
  session->sendKeys({"Escape"});
  ASSERT_TRUE(shows("<s> fstep  1000.000 kHz")) << session->capture();

  // The frequency goes 10, 11, 12, 11 MHz with the step of 1000 kHz, then Up makes the step ten
  // times larger.
  session->sendKeys({"Right", "Right", "Left", "Up"});
  ASSERT_TRUE(shows("10000.000 kHz")) << session->capture();
  EXPECT_EQ(row(10), "         <1> f  =  11.000000 MHz                            <6> Att=   0.0 dB");
  // Two Downs take the step from 10000 to 100 kHz, so Right adds 0.1 MHz to 11.
  session->sendKeys({"Down", "Down", "Right"});
  ASSERT_TRUE(shows("<1> f  =  11.100000 MHz")) << session->capture();

  session->sendKeys({"f"});
  ASSERT_TRUE(shows("f  / MHz : ?")) << session->capture();
  session->typeText("7.0503");
  session->sendKeys({"Enter"});
  ASSERT_TRUE(shows("<1> f  =   7.050300 MHz")) << session->capture();
  EXPECT_EQ(row(19), "") << "the burst clears the prompt line";

  session->sendKeys({"x"});
  expectEndedWith(0);
  EXPECT_EQ(file("vextral.dat"), "7.0503,9,100,0,888\r\n");
}

// The line's last word: the time the burst ended.
std::string endTime(const std::string& chipView) { return chipView.substr(chipView.rfind(' ') + 1); }

TEST_F(ProgramInTmux, ARowToSpareShowsWhatTheChipHoldsAfterEveryBurst) {
  // The sixth decibel shows in the level: 4095 * 10^(-6/20) is about 2052. The hexadecimal word is
  // the share of the 100 MHz clock in units of 2^-48, cut to a whole number: 10/100 gives
  // 199999999999, and 11/100 below gives 1C28F5C28F5C.
  start("10,9,100,6,888\r\n", "", 80, 32);
  ASSERT_TRUE(shows("FTW 199999999999 10000000.000000 Hz  level I4095 Q2052  556 wr ")) << session->capture();
  EXPECT_EQ(row(31), "simulated chip (--port=sim)");
  EXPECT_EQ(row(30), "") << "the grid's last row stays empty";

  // l switches the output stage, which takes the levels off the row and shortens the burst from
  // 556 to 412 writes.
  session->sendKeys({"l"});
  ASSERT_TRUE(shows("FTW 199999999999 10000000.000000 Hz  inv. sinc  412 wr ")) << session->capture();
  session->sendKeys({"Right"});
  ASSERT_TRUE(shows("FTW 1C28F5C28F5C 11000000.000000 Hz  inv. sinc  412 wr ")) << session->capture();

  // Enter sends the same registers again: the end time moves on.
  const std::string before = endTime(row(32));
  bool moved = false;
  // A burst may end at a time that prints the same as the one before, so Enter is sent again until
  // the row differs, up to 40 times with a pause of 250 ms before each.
  for (int attempt = 0; attempt < 40 && !moved; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    session->sendKeys({"Enter"});
    // The size is tested before lines[31] is read. Asking for the write count as well keeps a
    // partly drawn row from passing as a new time.
    moved = session->waitFor([&](const std::vector<std::string>& lines) {
      return lines.size() >= 32 && lines[31].find("412 wr") != std::string::npos && endTime(lines[31]) != before;
    }, false, std::chrono::seconds(1));
  }
  EXPECT_TRUE(moved) << session->capture();
  // Only the time may have moved: frequency, word and write count must still read as before.
  EXPECT_EQ(row(32).rfind("FTW 1C28F5C28F5C 11000000.000000 Hz  inv. sinc  412 wr ", 0), 0u) << row(32);
  session->sendKeys({"x"});
  expectEndedWith(0);
}

TEST_F(ProgramInTmux, SecondErrorEndsWithItsMessageAfterAKey) {
  // A reference clock of 0 cannot be used, so the program falls back to its defaults, and 100 MHz
  // shows after the key.
  start("10,9,0,0,888\r\n");
  ASSERT_TRUE(shows("DATAFILE NOT FOUND")) << session->capture();
  ASSERT_TRUE(shows("Press any key.?")) << session->capture();
  session->sendKeys({"Enter"});
  ASSERT_TRUE(shows("<3> fr = 100.000000 MHz")) << session->capture();
  // The disk then refuses the save: no file may grow beyond 0 bytes.
  bool limited = false;
  // The limit is put on the running process, so the start and the recovery are over before it
  // takes hold and only the save meets it.
  runCommand("prlimit --fsize=0 --pid " + file("pid"), &limited);
  ASSERT_TRUE(limited);
  session->sendKeys({"x"});
  ASSERT_TRUE(shows("Hit any key to return to system")) << session->capture();
  EXPECT_NE(session->capture().find("Disk full in settings save"), std::string::npos);
  session->sendKeys({"z"});
  expectEndedWith(255);
  EXPECT_NE(session->capture().find("Disk full in settings save"), std::string::npos)
      << "the message stays readable once the program has gone";
  // The old contents must survive a save that failed; emptying the file before writing would show
  // here.
  EXPECT_EQ(file("vextral.dat"), "10,9,0,0,888\r\n");
}

TEST_F(ProgramInTmux, BreakWhileTypingWaitsForAKeyAndSavesNothing) {
  start("10,9,100,0,888\r\n");
  ASSERT_TRUE(shows("<F1> help")) << session->capture();
  // Right moves the frequency to 11 MHz, so a save would change the file and be noticed.
  session->sendKeys({"Right", "f"});
  ASSERT_TRUE(shows("f  / MHz : ?")) << session->capture();
  session->typeText("12");
  session->sendKeys({"C-c"});
  ASSERT_TRUE(shows("f  / MHz : ? 12*Break*")) << session->capture();
  ASSERT_TRUE(shows("Hit any key to return to system")) << session->capture();
  session->sendKeys({"Space"});
  expectEndedWith(0);
  EXPECT_EQ(file("vextral.dat"), "10,9,100,0,888\r\n");
}

TEST_F(ProgramInTmux, DeadlySignalsGiveTheTerminalBackAndLeaveTheSettings) {
  // The number stands beside each name because the expected status is 128 plus it, such as 143 for
  // TERM and 129 for HUP.
  const std::pair<const char*, int> signals[] = {{"TERM", 15}, {"HUP", 1}, {"QUIT", 3}, {"USR1", 10}, {"ALRM", 14}};
  for (const auto& [signal, number] : signals) {
    start("10,9,100,0,888\r\n");
    ASSERT_TRUE(shows("<F1> help")) << session->capture();
    // Makes the values differ from the file, so that an unwanted save would show as 11.
    session->sendKeys({"Right"});
    ASSERT_TRUE(shows("<1> f  =  11.000000 MHz")) << session->capture();
    runCommand(std::string("kill -") + signal + " " + file("pid"));
    // Checked here rather than through expectEndedWith(), so that a failure names the signal and
    // ends the test.
    ASSERT_TRUE(shows("DONE")) << signal << "\n" << session->capture();
    EXPECT_NE(session->capture().find("EXIT=" + std::to_string(128 + number)), std::string::npos) << signal;
    EXPECT_EQ(file("after"), file("before")) << signal;
    EXPECT_EQ(file("vextral.dat"), "10,9,100,0,888\r\n") << signal;
  }
}

// Asked for a window where there is no desktop, the program says so and
// uses the terminal: the note is there to be read before the screen covers
// it, not only once the program has ended.
TEST(ProgramWindowlessInTmux, TheNoteOnTheMissingWindowIsSeenBeforeTheScreen) {
  TmuxSession session("printf '10,9,100,0,888\\r\\n' > vextral.dat; env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER " +
                          shellQuoted(VEXTRAL_BINARY) + " --window --port=sim; echo DONE; exec sleep 600",
                      80, 31);
  // Requiring that the help line is absent is what proves the order: the note has to be on view
  // while the panel is not yet drawn.
  ASSERT_TRUE(session.waitFor([](const std::vector<std::string>& lines) {
    std::string shown;
    for (const std::string& line : lines) shown += line;  // the note wraps
    return shown.find("<F1> help") == std::string::npos && shown.find("vextral: no window: ") != std::string::npos &&
           shown.find("using the terminal") != std::string::npos;
  })) << session.capture();
  ASSERT_TRUE(session.waitForText("<F1> help")) << session.capture();
  session.sendKeys({"x"});
  EXPECT_TRUE(session.waitForText("DONE")) << session.capture();
}

// Stopped from outside and brought back with fg, the program takes its
// modes and its screen back from the shell: keys act at once, and nothing of
// the shell's is left on the screen.
TEST(ProgramJobInTmux, GoesOnAfterAStopWithItsModesAndItsScreen) {
  // Job control needs an interactive shell. Skipping the startup files keeps the prompt at the
  // fixed text the test waits for.
  TmuxSession session("env PS1='ready$ ' bash --norc --noprofile -i", 80, 31);
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // program is started.
  std::ofstream(session.directory() / "vextral.dat") << "10,9,100,0,888\r\n";
  ASSERT_TRUE(session.waitForText("ready$")) << session.capture();
  session.typeText("sh -c 'echo $$ > pid; exec \"$0\" --port=sim' " + shellQuoted(VEXTRAL_BINARY) + "\n");
  ASSERT_TRUE(session.waitForText("<F1> help")) << session.capture();
  // SIGSTOP cannot be caught, so the program gets no chance to put the terminal's modes back
  // before the shell takes over.
  runCommand("kill -STOP " + readText(session.directory() / "pid"));
  ASSERT_TRUE(session.waitForText("Stopped")) << session.capture();
  session.typeText("fg\n");
  // Both the top and the last row are required, so a screen redrawn only in part is not enough.
  ASSERT_TRUE(session.waitFor([](const std::vector<std::string>& lines) {
    return lines.size() >= 31 && lines[3] == "         Vextral" && lines[30] == "simulated chip (--port=sim)";
  })) << session.capture();
  session.sendKeys({"Right"});
  ASSERT_TRUE(session.waitForText("<1> f  =  11.000000 MHz")) << "the key acted at once: " << session.capture();
  const std::string shown = session.capture();
  EXPECT_EQ(shown.find("Stopped"), std::string::npos) << shown;
  // An arrow key begins with the Escape byte, which a terminal still echoing its input would show
  // as ^[.
  EXPECT_EQ(shown.find("^["), std::string::npos) << "no key echoed: " << shown;
  session.sendKeys({"x"});
  ASSERT_TRUE(session.waitForText("ready$")) << session.capture();
  EXPECT_EQ(readText(session.directory() / "vextral.dat"), "11,9,100,0,888\r\n");
}

// A file that a save would write differently: whether it was saved shows.
constexpr const char* kUnsavedSettings = "10.0,9,100,0,888\r\n";

TEST_F(ProgramInTmux, KeysTypedOnATooSmallTerminalAreDroppedUntilItIsLargeEnough) {
  start(kUnsavedSettings, "", 80, 24);
  ASSERT_TRUE(shows("Vextral needs a terminal of at least 80")) << session->capture();
  EXPECT_TRUE(shows("Ctrl+C")) << session->capture();
  EXPECT_TRUE(shows("--window needs no resize")) << session->capture();
  // Each of these keys would leave a trace if it acted: Right changes the frequency, l the output
  // stage, and x would save and end.
  session->sendKeys({"Right", "Right", "l", "x"});
  // The resize must wait for the bell, or keys still unread could reach the panel once it is large
  // enough.
  ASSERT_TRUE(session->waitForBell()) << "the keys were dropped with the bell";
  session->resize(80, 31);
  ASSERT_TRUE(shows("<F1> help")) << session->capture();
  EXPECT_TRUE(shows("<1> f  =  10.000000 MHz")) << session->capture();
  // A save would write 10 where the file has 10.0, so even one with unchanged values would be
  // seen.
  EXPECT_EQ(file("vextral.dat"), kUnsavedSettings) << "no key acted, x did not save and quit";
  session->sendKeys({"Right"});
  ASSERT_TRUE(shows("<1> f  =  11.000000 MHz")) << "keys act again: " << session->capture();
}

TEST_F(ProgramInTmux, CtrlCOnATooSmallTerminalEndsAtOnceWithoutSaving) {
  start(kUnsavedSettings, "", 70, 20);
  ASSERT_TRUE(shows("Vextral needs a terminal of at least 80")) << session->capture();
  session->sendKeys({"C-c"});
  // This is 130, the status for SIGINT. Ctrl+C while a value is being typed ends with 0 instead.
  expectEndedWith(128 + 2);
  EXPECT_EQ(file("vextral.dat"), kUnsavedSettings);
}

TEST_F(ProgramInTmux, UnusableTerminalTypesAreRefusedBeforeAnythingIsTouched) {
  const std::pair<const char*, const char*> cases[] = {
      {"env -u TERM ", "vextral: TERM is not set; set TERM"},
      {"TERM=dumb ", "vextral: the terminal type \"dumb\" cannot place the cursor; set TERM"},
      {"TERM=no-such-type ", "vextral: the terminal type \"no-such-type\" is unknown to terminfo; set TERM"},
  };
  for (const auto& [environment, message] : cases) {
    // 200 columns keep each message on one row; wrapped at 80, the search for its whole text could
    // fail.
    start(kUnsavedSettings, environment, 200, 31);
    expectEndedWith(2);
    EXPECT_NE(session->capture().find(message), std::string::npos) << environment << session->capture();
    EXPECT_NE(session->capture().find("or use --window"), std::string::npos) << environment << session->capture();
    EXPECT_EQ(file("vextral.dat"), kUnsavedSettings) << environment;
  }
}

// Curses needs a descriptor of its own for the terminal's description: without
// it the type is not at fault, and TERM is no advice.
TEST_F(ProgramInTmux, TooFewDescriptorsAreSaidAsSuch) {
  // The limit leaves descriptors 0 to 4. prlimit replaces itself with the program, so the recorded
  // process id still fits.
  start(kUnsavedSettings, "", 80, 31, "prlimit --nofile=5 ");
  expectEndedWith(2);
  const std::string shown = session->capture();
  EXPECT_NE(shown.find("vextral: the terminal cannot be opened: Too many open files"), std::string::npos) << shown;
  // Neither the type nor TERM may be mentioned, since changing them would not free a descriptor.
  EXPECT_EQ(shown.find("terminal type"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("set TERM"), std::string::npos) << shown;
  EXPECT_EQ(file("vextral.dat"), kUnsavedSettings);
}

// Without an alternate screen the panel is cleared, and the shell's next
// line starts at the top.
TEST_F(ProgramInTmux, TerminalsWithoutAnAlternateScreenAreLeftClean) {
  for (const char* type : {"linux", "vt100"}) {
    start("10,9,100,0,888\r\n", std::string("TERM=") + type + " ");
    ASSERT_TRUE(shows("<F1> help")) << type << session->capture();
    session->sendKeys({"x"});
    expectEndedWith(0);
    // The first row holding the shell's next output shows that the panel was cleared and the
    // cursor sent to the top.
    EXPECT_EQ(row(1), "EXIT=0") << type << session->capture();
    EXPECT_EQ(session->capture().find("help"), std::string::npos) << type << session->capture();
  }
}

}  // namespace
}  // namespace vextral::test
