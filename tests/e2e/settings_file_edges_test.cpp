// The settings file off the happy path, through the whole program: names that
// are no file, huge files, links planted by another user, signals during the
// save.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/another_user.h"
#include "e2e/run_program.h"
#include "support/read_text.h"
#include "support/temp_dir.h"

namespace vextral::test {
namespace {

namespace fs = std::filesystem;

const std::string kRecoveryScreen = "DATAFILE NOT FOUND";
// The final screen after a recovery shows the defaults.
const std::string kDefaultsShown = "<3> fr = 100.000000 MHz";

std::set<std::string> entries(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename());
  return names;
}

ProgramRun vextral(const fs::path& directory, const std::string& keys, const std::function<void()>& inChild = {}) {
  return runProgram({VEXTRAL_BINARY, "--port=sim"}, directory, keys, inChild);
}

// ------------------------------------------------------- names and sizes

// The memory a run takes may not grow with the file: far less than the file
// holds, whatever the sanitizers add.
constexpr long kFileBytes = 500L * 1024 * 1024;
constexpr long kMemoryCeilingKb = 160L * 1024;

TEST(SettingsFileEdges, HugeFileIsReadOnlyAsFarAsTheFieldsNeed) {
  TempDir dir;
  dir.write("vextral.dat", "7,9,100,0,888\r\n");
  // Sparse: half a gigabyte of zero bytes after the line, on no disk.
  ASSERT_EQ(truncate(dir.file("vextral.dat").c_str(), kFileBytes), 0);
  const ProgramRun run = vextral(dir.path(), "x");
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.find(kRecoveryScreen), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("<1> f  =   7.000000 MHz"), std::string::npos) << run.out;
  EXPECT_LT(run.peakResidentKb, kMemoryCeilingKb) << "memory grew with the file";
  EXPECT_EQ(readText(dir.file("vextral.dat")), "7,9,100,0,888\r\n");
}

// A name that is no file, through a run whose keys end it: refused at start
// (the message screen, then the defaults) and again at save, which ends the
// program. Nothing opens a pipe's other end, so a program that waited on it
// would run into the runner's time limit; an endless device read whole would
// take ever more memory.
struct NotAFileCase {
  std::string name;
  std::function<void(const fs::path& file)> make;
  mode_t type;       // what the name still is afterwards
  std::string keys;
  std::string shown;  // on the final screen
  std::string error;  // the message the run ends with
};

std::ostream& operator<<(std::ostream& out, const NotAFileCase& c) { return out << c.name; }

class NotAFile : public ::testing::TestWithParam<NotAFileCase> {};

TEST_P(NotAFile, IsRefusedAtOnce) {
  const NotAFileCase& c = GetParam();
  TempDir dir;
  c.make(dir.file("vextral.dat"));
  const ProgramRun run = vextral(dir.path(), c.keys);
  ASSERT_FALSE(run.timedOut) << "the program waited on the name or read it without end";
  EXPECT_EQ(run.status, 255) << run.err;
  EXPECT_NE(run.out.find(c.shown), std::string::npos) << run.out;
  EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
  EXPECT_LT(run.peakResidentKb, kMemoryCeilingKb);
  struct stat status {};
  ASSERT_EQ(stat(dir.file("vextral.dat").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & S_IFMT, c.type);
}

void makePipe(const fs::path& file) { ASSERT_EQ(mkfifo(file.c_str(), 0666), 0); }

INSTANTIATE_TEST_SUITE_P(
    Names, NotAFile,
    ::testing::Values(
        // Enter leaves the message screen, x saves.
        NotAFileCase{"Pipe", makePipe, S_IFIFO, "\rx", kDefaultsShown, "Path/File access error in settings save"},
        // The try that used to hang for ever: one key, then the end of the
        // input at the message screen's prompt.
        NotAFileCase{"PipeWithOneKey", makePipe, S_IFIFO, "x", kRecoveryScreen,
                     "Input past end of file in error recovery"},
        NotAFileCase{"LinkToAnEndlessDevice", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); },
                     S_IFCHR, "\rx", kDefaultsShown, "Path/File access error in settings save"}),
    [](const auto& info) { return info.param.name; });

// ------------------------------------------------------ two instances

// Two instances started over and over in one directory, and a third
// stand-in that saves as an instance does (a new file renamed over the name)
// as fast as it can: each run reads the file that may be renamed over the
// name just then, and saves its own. No run may take that for a missing or
// damaged file, nor end on it. Bounded in runs and in time.
TEST(SettingsFileEdges, InstancesSavingAtOnceNeverSeeADamagedFile) {
  TempDir dir;
  const std::string line = "7,9,100,0,888\r\n";
  dir.write("vextral.dat", line);
  constexpr int kRunsEach = 100;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  std::mutex lock;
  std::vector<std::string> problems;
  std::atomic<int> running = 2;
  const auto instance = [&](const std::string& keys) {
    for (int i = 0; i < kRunsEach && std::chrono::steady_clock::now() < deadline; ++i) {
      const ProgramRun run = vextral(dir.path(), keys);
      if (run.timedOut || run.status != 0 || run.out.find(kRecoveryScreen) != std::string::npos) {
        const std::lock_guard<std::mutex> guard(lock);
        problems.push_back("run " + std::to_string(i) + " of \"" + keys + "\": status " +
                           std::to_string(run.status) + ", " + run.err);
        break;
      }
    }
    --running;
  };
  // Both save what they read; one programs the chip once more first.
  std::thread first(instance, "x");
  std::thread second(instance, std::string(1, '\r') + "x");
  for (int i = 0; running > 0 && i < 1000000; ++i) {
    dir.write(".vextral.dat.other", line);
    fs::rename(dir.file(".vextral.dat.other"), dir.file("vextral.dat"));
  }
  first.join();
  second.join();
  EXPECT_EQ(problems, std::vector<std::string>{});
  EXPECT_EQ(readText(dir.file("vextral.dat")), line);
}

// ------------------------------------------------------------ planted links

TEST(SettingsFileEdges, RootNeverWritesThroughALinkAnotherUserPlanted) {
  ASSERT_EQ(geteuid(), 0u) << "the test runs the program as root among another user's files";
  TempDir shared;
  TempDir own;
  ASSERT_EQ(chmod(shared.path().c_str(), 01777), 0);
  own.write("precious", "root's own file\n");
  const fs::path link = shared.path() / "vextral.dat";
  fs::create_symlink(own.path() / "precious", link);
  ASSERT_EQ(lchown(link.c_str(), kNobody, kNobody), 0);

  // Refused at start (the defaults), refused at save (the end).
  const ProgramRun run = vextral(shared.path(), "\rx");
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 255) << run.err;
  EXPECT_NE(run.out.find(kDefaultsShown), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("Path/File access error (another user's link) in settings save"), std::string::npos)
      << run.err;
  EXPECT_EQ(readText(own.path() / "precious"), "root's own file\n");
  EXPECT_EQ(entries(own.path()), std::set<std::string>{"precious"});
  EXPECT_EQ(entries(shared.path()), std::set<std::string>{"vextral.dat"});
  EXPECT_TRUE(fs::is_symlink(link));
}

// ----------------------------------------------------- signals during a save

// A signal sent to the program as it enters one of the save's system calls
// (strace's fault injection), with the save replacing the file through a
// temporary one or, as nobody in a directory nobody may not write, rewriting
// it in place.
struct SignalCase {
  std::string name;
  int signal;
  std::string syscall;
  bool inPlace;
  bool caught;  // a headless run takes it as a request to end: status 0 after a save
};

std::ostream& operator<<(std::ostream& out, const SignalCase& c) { return out << c.name; }

class SignalDuringSave : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalDuringSave, LeavesTheFileWholeAndNoTemporaryFile) {
  const SignalCase& c = GetParam();
  // Where nobody may reach them, for the cases run as nobody.
  TempDir dir{kEveryonesTemp};
  const ProgramForEveryone program(VEXTRAL_BINARY);
  ASSERT_EQ(program.error(), "");
  // A longer old file, so that the rewrite in place has to shorten it.
  const std::string oldBytes = "7,9,100,0,888\r\n" + std::string(40, ' ') + "\r\n";
  const std::string newBytes = "7.5,9,100,0,888\r\n";
  dir.write("vextral.dat", oldBytes);
  if (c.inPlace) {
    ASSERT_EQ(chmod(dir.file("vextral.dat").c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  }
  const auto inChild = [&c] {
    // The leak check at the end cannot run under a tracer.
    const char* asan = getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
    if (c.inPlace) becomeNobody();
  };
  const std::string inject = "inject=" + c.syscall + ":signal=" + std::to_string(c.signal) + ":when=1";
  // A new frequency, then the exit command's save.
  const ProgramRun run = runProgram({"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + c.syscall,
                                     "-e", inject, program.path(), "--port=sim"},
                                    dir.path(), "17.5\rx", inChild);
  ASSERT_EQ(chmod(dir.path().c_str(), 0700), 0);
  ASSERT_FALSE(run.timedOut);
  ASSERT_NE(run.status, 127) << "strace is missing";
  // The signal's default action once the save is done, which also shows
  // that it was sent; a caught one may let the run end normally.
  if (c.caught) {
    EXPECT_TRUE(run.status == 0 || run.status == 128 + c.signal) << run.status << run.err;
  } else {
    EXPECT_EQ(run.status, 128 + c.signal) << run.err;
  }
  const std::string now = readText(dir.file("vextral.dat"));
  EXPECT_TRUE(now == oldBytes || now == newBytes) << "vextral.dat holds \"" << now << '"';
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"vextral.dat"}) << "a temporary file was left";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalDuringSave,
    ::testing::Values(SignalCase{"QuitBeforeTheRename", SIGQUIT, "fsync", false, false},
                      SignalCase{"TermBeforeTheRename", SIGTERM, "fsync", false, true},
                      SignalCase{"HangUpAtTheRename", SIGHUP, "rename", false, true},
                      SignalCase{"UserSignalBeforeTheRename", SIGUSR1, "fsync", false, false},
                      SignalCase{"AlarmWhileWritingInPlace", SIGALRM, "pwrite64", true, false},
                      SignalCase{"QuitAtTheCutInPlace", SIGQUIT, "ftruncate", true, false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vextral::test
