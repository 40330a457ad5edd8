/*
 * Starts the built program as a child process whose keys come through standard input, so that no
 * screen is drawn. A test usually writes a settings file into the fixture's directory, runs the
 * program there, and then compares exit status, standard output, standard error and the file as it
 * was left. Most runs go through the fixture's helper; those that must change the child's
 * environment or descriptors call runProgram directly, and the signal test forks by itself. The
 * simulated port is named in the options of the runs that program the chip.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/run_program.h"
#include "support/read_text.h"
#include "support/temp_dir.h"

namespace vextral::test {
namespace {

class HeadlessTest : public ::testing::Test {
 protected:
  // The options are taken by value, so putting the program's path in front leaves the caller's
  // list as it was. The run starts in dir, which is why relative names such as vextral.dat or
  // burst.vcd end up where file() looks.
  ProgramRun vextral(const std::string& input, std::vector<std::string> options = {"--port=sim"}) {
    options.insert(options.begin(), VEXTRAL_BINARY);
    return runProgram(options, dir.path(), input);
  }
  std::string file(const std::string& name) const { return readText(dir.file(name)); }
  // A final newline ends the last row and starts no new one: "a\n\n" gives the two rows "a" and
  // "". The count of 30 rows in a dump relies on this.
  std::vector<std::string> lines(const std::string& text) const {
    std::vector<std::string> rows;
    std::stringstream stream(text);
    for (std::string row; std::getline(stream, row);) rows.push_back(row);
    return rows;
  }

  // GoogleTest builds a new fixture for each test, so no settings file carries over from one test
  // to the next. Within a test, several runs share the directory.
  TempDir dir;
};

// The keys are 1 for the frequency, 7.05 with Enter as its value, and x to save and end. The upper
// frequency follows from the second setting: 7.05 + 9 = 16.05 MHz. Rows count from 0 here, so
// rows[9] is the screen's tenth row.
TEST_F(HeadlessTest, ScriptedFrequencyIsProgrammedSavedAndTheScreenWrittenOut) {
  dir.write("vextral.dat", "10,9,100,0,888\r\n");
  const ProgramRun run = vextral("17.05\rx");
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(file("vextral.dat"), "7.05,9,100,0,888\r\n");

  const auto rows = lines(run.out);
  // This must stop the test on a wrong count: the indexing below and run.out.back() need the rows
  // to be there.
  ASSERT_EQ(rows.size(), 30u) << run.out;
  EXPECT_EQ(rows[9], "         <1> f  =   7.050000 MHz                            <6> Att=   0.0 dB");
  EXPECT_EQ(rows[8], "                                  -> upper  16.050000 MHz");
  EXPECT_EQ(rows[29], "");
  EXPECT_EQ(run.out.back(), '\n');
  EXPECT_EQ(run.err, "simulated chip (--port=sim)\n");
}

TEST_F(HeadlessTest, MissingSettingsFileShowsTheMessageAndSavesTheDefaults) {
  const ProgramRun run = vextral("\rx");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(file("vextral.dat"), "10,9,100,0,888\r\n");
}

// What went wrong, on the status line (standard error without a screen): a
// recovery's cause, a typed value's refusal. Each run ends with x.
struct StatusCase {
  // Used as the test's name suffix, so it has to be unique and made of letters and digits.
  const char* name;
  const char* file;  // nullptr: none
  const char* keys;
  // Matched up to the end of its line but not from the start, so an entry may leave out what the
  // program prints before it.
  const char* statusLine;
  // The whole file after x has saved it, line ending included.
  const char* saved;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in ::testing::Test a
// second time beside the one HeadlessTest already has.
class StatusLineSays : public HeadlessTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusLineSays, WhatHappened) {
  const StatusCase& c = GetParam();
  if (c.file != nullptr) dir.write("vextral.dat", c.file);
  const ProgramRun run = vextral(c.keys);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find(std::string(c.statusLine) + "\n"), std::string::npos) << run.err;
  EXPECT_EQ(file("vextral.dat"), c.saved);
}

// After a refusal the same entry is asked for again, so the keys go on with a valid value:
// f7050000 is refused, 7 is taken, and 7 is saved. A file with one bad value is given up as a
// whole: with an attenuation of 1e30 even its valid frequency 7 is replaced by the default 10.
INSTANTIATE_TEST_SUITE_P(
    Runs, StatusLineSays,
    ::testing::Values(
        StatusCase{"MissingFile", nullptr, "\rx", "vextral.dat: not found", "10,9,100,0,888\r\n"},
        // Every run used to end with status 255 until the file was edited.
        StatusCase{"AttenuationThatOverflowsEveryBurst", "7,9,100,1e30,888\r\n", "\rx",
                   "simulated chip (--port=sim); vextral.dat: attenuation 1E+30 dB cannot be programmed",
                   "10,9,100,0,888\r\n"},
        StatusCase{"FrequencyTypedInHertz", "10,9,100,0,888\r\n", "f7050000\r7\rx",
                   "simulated chip (--port=sim); 7050000 MHz is beyond what a 100 MHz clock can make (f is in MHz)",
                   "7,9,100,0,888\r\n"},
        StatusCase{"ReferenceLeftEmpty", "10,9,100,0,888\r\n", "r\r100\rx",
                   "simulated chip (--port=sim); the reference clock must be above 0 MHz", "10,9,100,0,888\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The scripting example as the README gives it, run by the shell as a reader
// would paste it.
std::string readmeScriptingExample() {
  // If the README cannot be opened the loop reads nothing and the result is empty, which the
  // calling test reports just as it does a missing or a second example.
  std::ifstream readme(std::string(VEXTRAL_SOURCE_DIR) + "/README.md");
  std::string found;
  for (std::string line; std::getline(readme, line);) {
    // rfind with position 0 matches only at the start of the line, so text that merely mentions
    // the command in a sentence is passed over.
    if (line.rfind("printf ", 0) == 0 && line.find("| ./build/vextral --port=sim") != std::string::npos) {
      if (!found.empty()) return "";  // which one is meant is then unclear
      found = line;
    }
  }
  return found;
}

TEST_F(HeadlessTest, TheReadmesScriptingExampleSetsTheFrequencyOnAFirstRunAndOnEveryLaterOne) {
  const std::string example = readmeScriptingExample();
  ASSERT_FALSE(example.empty()) << "README.md has no single scripting example";
  const std::filesystem::path built = std::filesystem::path(VEXTRAL_BINARY).parent_path();
  // Handed to env below, this replaces the inherited PATH, so the result does not depend on the
  // caller's setup.
  const std::string path = "PATH=" + built.string() + ":/usr/bin:/bin";
  // The example runs in a source tree, where make built the program.
  std::filesystem::create_directory_symlink(built, dir.path() / "build");
  // Both rounds use the same directory: the first creates vextral.dat, and the second starts from
  // the file the first one saved.
  for (const char* runName : {"first run, no vextral.dat", "later run"}) {
    const ProgramRun run = runProgram({"/usr/bin/env", path, "/bin/sh", "-c", example}, dir.path(), "");
    ASSERT_FALSE(run.timedOut) << runName;
    EXPECT_EQ(run.status, 0) << runName << ": " << run.err;
    EXPECT_EQ(file("vextral.dat"), "7.05,9,100,0,888\r\n") << runName;
  }
}

TEST_F(HeadlessTest, InputThatEndsEarlyEndsWithTheErrorInsteadOfHanging) {
  dir.write("vextral.dat", "10,9,100,0,888\r\n");
  // The length is given because the string starts with a zero byte, where the constructor from a
  // plain literal would stop. The two bytes together are one key.
  const ProgramRun run = vextral(std::string("\0M", 2));  // one Right arrow, then nothing
  ASSERT_FALSE(run.timedOut) << "the program must not wait for keys that cannot come";
  EXPECT_EQ(run.status, 255);
  // The newline in front requires the message to begin a line of its own after earlier output.
  EXPECT_NE(run.err.find("\nvextral: Input past end of file"), std::string::npos) << "with the program's prefix: " << run.err;
  EXPECT_NE(run.out.find("Input past end of file"), std::string::npos) << "the final screen shows it";
  EXPECT_EQ(file("vextral.dat"), "10,9,100,0,888\r\n") << "an error that ends the program saves nothing";
}

TEST_F(HeadlessTest, BreakWhileTypingEndsWithStatusZeroWithoutSaving) {
  dir.write("vextral.dat", "10,9,100,0,888\r\n");
  // \x03 is the byte Ctrl+C sends. The escape ends there because x is no hexadecimal digit, so the
  // x after it is a separate key.
  const ProgramRun run = vextral(std::string("f12\x03x"));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("f  / MHz : ? 12*Break*"), std::string::npos) << run.out;
  EXPECT_EQ(file("vextral.dat"), "10,9,100,0,888\r\n");
}

TEST_F(HeadlessTest, TraceRecordsEveryPortWrite) {
  dir.write("vextral.dat", "10,9,100,0,888\r\n");
  // One burst comes at the start and one from Enter, which makes 2 * 556 = 1112 writes.
  const ProgramRun run = vextral("\rx", {"--port=sim", "--trace=burst.vcd"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string trace = file("burst.vcd");
  EXPECT_NE(trace.find("$timescale 1 us $end"), std::string::npos);
  // Two bursts of 556 writes each: the k-th write is at time k.
  EXPECT_NE(trace.find("\n#1112\n"), std::string::npos);
}

TEST_F(HeadlessTest, CommandLineAnswers) {
  struct Case {
    std::vector<std::string> options;
    int status;
    const char* inOut;  // expected in standard output
    const char* inErr;  // expected in standard error
  };
  const std::vector<Case> cases = {
      {{"--help"}, 0, "Usage: ", ""},
      {{"--version"}, 0, "vextral 1.0.0", ""},
      {{"--frobnicate"}, 2, "", "unknown or incomplete option --frobnicate"},
      {{"-h"}, 0, "Usage: ", ""},
      {{"-V"}, 0, "vextral 1.0.0", ""},
      {{"-x"}, 2, "", "unknown option -x"},
      {{"--scale=0"}, 2, "", "--scale needs a whole number"},
      {{"--scale=2", "--port=sim"}, 2, "", "--scale needs --window"},
      {{"--port=sim", "--trace=/nonexistent/dir/x.vcd"}, 2, "", "x.vcd"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = vextral("", c.options);
    EXPECT_EQ(run.status, c.status) << c.options.front();
    EXPECT_NE(run.out.find(c.inOut), std::string::npos) << c.options.front() << ": " << run.out;
    EXPECT_NE(run.err.find(c.inErr), std::string::npos) << c.options.front() << ": " << run.err;
    // The program's name, not the path it was started by (an absolute one here).
    if (*c.inErr != '\0') {
      EXPECT_EQ(run.err.rfind("vextral: ", 0), 0u) << c.options.front() << ": " << run.err;
    }
    // The first letter picks out the help cases, whose text must also open the output; the version
    // cases start with v.
    if (*c.inOut == 'U') {
      EXPECT_EQ(run.out.rfind("Usage: vextral ", 0), 0u) << run.out;
    }
  }
  // All cases ran in this one directory, so a single look after the loop covers them.
  EXPECT_FALSE(std::filesystem::exists(dir.file("vextral.dat"))) << "no option run touches the settings";
}

TEST_F(HeadlessTest, AWindowAskedForWithoutADesktopCostsOneLineSayingWhatIsUsedInstead) {
  dir.write("vextral.dat", "10,9,100,0,888\r\n");
  const auto noDesktop = [] {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"}) ::unsetenv(name);
  };
  // The last argument runs in the child before the program starts, so the test runner keeps its
  // own environment.
  const ProgramRun run = runProgram({VEXTRAL_BINARY, "--window", "--port=sim"}, dir.path(), "x", noDesktop);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(lines(run.err), (std::vector<std::string>{
                                "vextral: no window: Cannot open a window: no desktop (DISPLAY is not set); drawing nothing",
                                "simulated chip (--port=sim)"}));
}

// The child is started by hand because the test needs its process id, and its input open, while it
// is still running.
TEST_F(HeadlessTest, TerminationSignalEndsTheRunWithItsScreenAndSavesNothing) {
  dir.write("vextral.dat", "10,9,100,0,888\r\n");
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  const std::string outPath = dir.file("screen.txt");
  const std::string errPath = dir.file("err.txt");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, STDERR_FILENO);
    // From here on a failure must leave through _exit, or the copied test process would go on
    // running tests. The statuses 126 and 127 differ from the expected 143, so a failed start
    // shows as such.
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    execl(VEXTRAL_BINARY, VEXTRAL_BINARY, "--port=sim", nullptr);
    _exit(127);
  }
  close(in[0]);
  ASSERT_EQ(write(in[1], "\0M", 2), 2);  // Right: the program is running and waits
  // The port line comes with the first burst, once the signals are caught.
  EXPECT_TRUE(waitForFileText(errPath, "simulated chip"));
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  // Closed only after the program has ended: an earlier end of input could finish the run before
  // the signal does.
  close(in[1]);
  // A normal exit shows that the program caught the signal, as one killed by it would not count as
  // exited. The status is then 128 + 15 = 143.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_NE(file("screen.txt").find("<1> f  ="), std::string::npos) << "the screen is written out";
  EXPECT_EQ(file("vextral.dat"), "10,9,100,0,888\r\n");
}

// Without a screen the terminal type does not matter: nothing is drawn.
TEST_F(HeadlessTest, RunsWhateverTermSays) {
  const std::pair<const char*, const char*> cases[] = {
      {"Unset", nullptr}, {"Dumb", "dumb"}, {"Unknown", "no-such-terminal-type"}};
  for (const auto& [name, type] : cases) {
    // Written anew each round, since the run before saved 7.05 and the next could not show that
    // its keys had any effect.
    dir.write("vextral.dat", "10,9,100,0,888\r\n");
    // The capture copies type under its own name because a structured binding cannot be captured
    // directly before C++20.
    const ProgramRun run = runProgram({VEXTRAL_BINARY, "--port=sim"}, dir.path(), "17.05\rx", [type = type] {
      if (type == nullptr) {
        unsetenv("TERM");
      } else {
        setenv("TERM", type, 1);
      }
    });
    ASSERT_FALSE(run.timedOut) << name;
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
    EXPECT_EQ(file("vextral.dat"), "7.05,9,100,0,888\r\n") << name;
    EXPECT_EQ(lines(run.out).size(), 30u) << name;
  }
}

// A screen dump that is lost is no success, whatever the run did before;
// a reader that has gone is such a loss too, not a death by SIGPIPE.
TEST_F(HeadlessTest, FinalScreenThatCannotBeWrittenEndsWithAnError) {
  struct Output {
    const char* name;
    void (*redirect)();
    const char* why;
  };
  const Output outputs[] = {
      {"FullDevice",
       [] {
         // Each write to /dev/full fails as on a full disk, although opening it succeeds.
         const int full = open("/dev/full", O_WRONLY);
         if (full >= 0) dup2(full, STDOUT_FILENO);
       },
       "No space left on device"},
      {"PipeWithoutReader",
       [] {
         int gone[2];
         if (pipe(gone) != 0) return;
         // With its only reading end closed, a write to the pipe raises SIGPIPE, or fails with
         // "Broken pipe" where that signal is ignored.
         close(gone[0]);
         dup2(gone[1], STDOUT_FILENO);
         signal(SIGPIPE, SIG_DFL);  // as a shell leaves it, not as the test runner does
       },
       "Broken pipe"},
  };
  struct Case {
    const char* name;
    const char* keys;
    int status;
  };
  // x ends a run in which only the dump fails, giving 1. After a lone Enter the input runs out,
  // and that error's 255 is kept rather than replaced by 1.
  const Case cases[] = {{"SavedAndEnded", "x", 1}, {"ErrorAfterTheRecovery", "\r", 255}};
  for (const Output& output : outputs) {
    for (const Case& c : cases) {
      const std::string name = std::string(output.name) + "/" + c.name;
      dir.write("vextral.dat", "10,9,100,0,888\r\n");
      const ProgramRun run = runProgram({VEXTRAL_BINARY, "--port=sim"}, dir.path(), c.keys, output.redirect);
      ASSERT_FALSE(run.timedOut) << name;
      EXPECT_EQ(run.status, c.status) << name << ": " << run.err;
      EXPECT_NE(run.err.find(std::string("vextral: the final screen could not be written to standard output: ") +
                             output.why),
                std::string::npos)
          << name << ": " << run.err;
    }
  }
}

}  // namespace
}  // namespace vextral::test
