#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "e2e/another_user.h"
#include "e2e/run_program.h"
#include "support/read_text.h"
#include "support/temp_dir.h"

namespace vextral::test {
namespace {

constexpr const char* kOld = "1,2,30,4,5\r\n";

// A save that fails is recovered once (message screen, the values kept), and
// the second exit then ends the program with the fault's message; the old
// file stays whole throughout.
class SaveFaultTest : public ::testing::Test {
 protected:
  SaveFaultTest() { dir.write("vextral.dat", kOld); }
  void SetUp() override { ASSERT_EQ(program.error(), ""); }

  ProgramRun exitTwice(const std::function<void()>& inChild) {
    return runProgram({program.path(), "--port=sim"}, dir.path(), "x\rx", inChild);
  }

  std::string oldFile() const { return readText(dir.file("vextral.dat")); }

  void expectEndedWith(const ProgramRun& run, const std::string& message) {
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 255) << run.err;
    EXPECT_NE(run.out.find("<3> fr =  30.000000 MHz"), std::string::npos)
        << "the first fault is recovered with the values kept\n" << run.out;
    EXPECT_NE(run.out.find(message + " in settings save"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(message + " in settings save"), std::string::npos) << run.err;
    EXPECT_EQ(oldFile(), kOld);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1u) << "no temporary file is left behind";
  }

  // Both where nobody may reach them.
  TempDir dir{kEveryonesTemp};
  ProgramForEveryone program{VEXTRAL_BINARY};
};

TEST_F(SaveFaultTest, FullDisk) {
  expectEndedWith(exitTwice([] {
                    const rlimit limit{5, 5};
                    setrlimit(RLIMIT_FSIZE, &limit);
                  }),
                  "Disk full");
}

TEST_F(SaveFaultTest, ReadOnlyFileForAnOrdinaryUser) {
  // Root may write any file: the program runs as nobody, in a directory
  // nobody may write in, over a file nobody may only read.
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  ASSERT_EQ(chmod(dir.file("vextral.dat").c_str(), 0444), 0);
  ASSERT_EQ(geteuid(), 0u) << "the test makes the refusal real by dropping root's rights";
  expectEndedWith(exitTwice([] {
                    becomeNobody();
                  }),
                  "Path/File access error");
}

TEST_F(SaveFaultTest, FileSizeLimitWhileRewritingInPlace) {
  // Nobody may write the file but create nothing beside it, so the line is
  // written over the old one in place; the limit cuts that write short.
  ASSERT_EQ(chmod(dir.file("vextral.dat").c_str(), 0666), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  ASSERT_EQ(geteuid(), 0u) << "the test makes the refusal real by dropping root's rights";
  const ProgramRun run = exitTwice([] {
    becomeNobody();
    const rlimit limit{5, 5};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  ASSERT_EQ(chmod(dir.path().c_str(), 0700), 0);
  expectEndedWith(run, "Disk full");
}

TEST(SaveFaultMissingDirectory, DirectoryRemovedWhileTheProgramRuns) {
  TempDir parent;
  parent.write("bench/vextral.dat", kOld);
  const auto directory = parent.path() / "bench";
  const std::string errPath = parent.file("err.txt");
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    close(in[1]);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    if (chdir(directory.c_str()) != 0) _exit(126);
    execl(VEXTRAL_BINARY, VEXTRAL_BINARY, "--port=sim", nullptr);
    _exit(127);
  }
  close(in[0]);
  // The port line comes with the first burst, after the settings were read.
  EXPECT_TRUE(waitForFileText(errPath, "simulated chip"));
  std::filesystem::remove_all(directory);
  ASSERT_EQ(write(in[1], "x\rx", 3), 3);
  close(in[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  const std::string err = readText(errPath);
  EXPECT_NE(err.find("Path not found in settings save"), std::string::npos) << err;
}

}  // namespace
}  // namespace vextral::test
