// The CAT pseudo-terminal of the real program: Hamlib's own Kenwood back
// ends (rigctl -m 2028, the TS-480, and -m 2014, the TS-2000) through the
// link, a scripted serial client for the edge cases, and the operator's
// terminal in tmux.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/background_program.h"
#include "e2e/remote_set_runs.h"
#include "e2e/rig_clients.h"
#include "e2e/run_program.h"
#include "e2e/tmux_session.h"
#include "support/cat_client.h"
#include "support/read_text.h"
#include "support/temp_dir.h"
#include "support/vcd_reader.h"

namespace vextral::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kSettings = "10,9,100,0,888\r\n";

class CatHeadless : public HeadlessEndpointRun {
 protected:
  void start(const std::vector<std::string>& options = {}) {
    launch(kSettings, "--cat=" + link().string(), options);
    ASSERT_TRUE(program->waitForErr(std::regex("CAT on [^\n]*, no client\n"))) << program->err();
  }
  std::filesystem::path link() const { return dir.path() / "cat"; }
};

struct ModelCase {
  const char* name;
  const char* option;
  const char* hamlibModel;
  const char* opened;  // what rigctl -vvvv says first
};

void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

class CatHamlib : public CatHeadless, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(CatHamlib, RigctlSetsReadsAndTakesTheModeWithoutATimeout) {
  start({GetParam().option});
  const ProgramRun run = rigctlOnSerial(GetParam().hamlibModel, link(), {"F", "7050000", "f", "M", "USB", "2400", "m"}, dir);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, std::string(GetParam().opened) + "\n7050000\nUSB\n2400\n") << run.err;
  // Every command of the back end was answered in its own format: Hamlib
  // logs a wait that ran out, or an answer it could not read.
  EXPECT_EQ(run.err.find("timed out"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("error"), std::string::npos) << run.err;
  EXPECT_EQ(finish(), 0) << program->err();
  EXPECT_EQ(readText(dir.file("vextral.dat")), "7.05,9,100,0,888\r\n");
  EXPECT_NE(program->out().find("<1> f  =   7.050000 MHz"), std::string::npos) << program->out();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link()))) << "the link goes at exit";
}

INSTANTIATE_TEST_SUITE_P(Models, CatHamlib,
                         ::testing::Values(ModelCase{"Ts480", "--cat-model=ts480", "2028",
                                                     "Opened rig model 2028, 'TS-480'"},
                                           ModelCase{"Ts2000", "--cat-model=ts2000", "2014",
                                                     "Opened rig model 2014, 'TS-2000'"}),
                         [](const ::testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

// A serial client of its own, for what Hamlib never sends.
TEST_F(CatHeadless, ScriptedClientMeetsTheEdges) {
  start();
  {
    CatClient client(link(), B4800);
    ASSERT_TRUE(client.isOpen());
    EXPECT_TRUE(program->waitForErr(std::regex("CAT on [^\n]* opened by a program\n"))) << program->err();
    // The identity, then a set and the reply after it in order.
    ASSERT_TRUE(client.send("ID;FA00003500000;IF;"));
    EXPECT_EQ(client.receive(2), "ID020;IF00003500000     +000000000020000000;");
    // Unknown commands, transmitting and a frequency beyond fref / 2.
    ASSERT_TRUE(client.send("KS;TX;FA00060000000;FA;"));
    EXPECT_EQ(client.receive(4), "?;?;?;FA00003500000;");
    // A line without ";" longer than 64 bytes is thrown away, up to its end.
    ASSERT_TRUE(client.send(std::string(100, 'F') + "A00007000000;FA;"));
    EXPECT_EQ(client.receive(1), "FA00003500000;");
    // While the operator is at a prompt a set is the rig's "busy" error.
    program->type("f");
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(client.send("FA00001800000;FA;"));
    EXPECT_EQ(client.receive(2), "?;FA00003500000;");
    program->type("2\r");
    ASSERT_TRUE(client.send("FA;"));
    EXPECT_EQ(client.receive(1), "FA00002000000;");
  }
  EXPECT_TRUE(program->waitForErr(std::regex("CAT on [^\n]* closed by a program\n"))) << program->err();
  // A program that writes its command and closes, as a shell does.
  {
    CatClient shell(link());
    ASSERT_TRUE(shell.send("FA00007000000;"));
  }
  CatClient reader(link());
  ASSERT_TRUE(reader.send("FA;"));
  EXPECT_EQ(reader.receive(1), "FA00007000000;");
  EXPECT_EQ(finish(), 0);
  EXPECT_EQ(readText(dir.file("vextral.dat")), "7,9,100,0,888\r\n");
}

TEST_F(CatHeadless, RigFrequencyAppliesToo) {
  start({"--rig-frequency=upper"});
  {
    CatClient client(link());
    ASSERT_TRUE(client.send("FA;FA00014074000;FA;"));
    EXPECT_EQ(client.receive(2), "FA00019000000;FA00014074000;");
  }
  EXPECT_EQ(finish(), 0);
  EXPECT_EQ(readText(dir.file("vextral.dat")), "5.074,9,100,0,888\r\n");
}

struct PathCase {
  const char* name;
  void (*prepare)(const std::filesystem::path& directory);
  const char* error;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class CatPath : public ::testing::TestWithParam<PathCase> {};

// A path that cannot be made safely ends the run before it starts, and
// leaves what is there alone.
TEST_P(CatPath, RefusedBeforeTheRunStarts) {
  TempDir dir;
  dir.write("vextral.dat", kSettings);
  GetParam().prepare(dir.path());
  const ProgramRun run =
      runProgram({VEXTRAL_BINARY, "--port=sim", "--cat=" + (dir.path() / "links" / "cat").string()}, dir.path(), "x");
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find("vextral: cannot make " + (dir.path() / "links" / "cat").string()), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find(GetParam().error), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(readText(dir.file("vextral.dat")), kSettings);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CatPath,
    ::testing::Values(PathCase{"WorldWritable",
                               [](const std::filesystem::path& directory) {
                                 std::filesystem::create_directory(directory / "links");
                                 ::chmod((directory / "links").c_str(), 01777);
                               },
                               "writable by every user"},
                      PathCase{"SomethingElseThere",
                               [](const std::filesystem::path& directory) {
                                 std::filesystem::create_directory(directory / "links");
                                 std::ofstream(directory / "links" / "cat") << "notes";
                               },
                               "not a link that vextral made"}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST(CatDefaultPath, IsInTheRuntimeDirectory) {
  TempDir runtime;
  TempDir dir;
  dir.write("vextral.dat", kSettings);
  const std::string environment = "XDG_RUNTIME_DIR=" + runtime.path().string();
  BackgroundProgram program({"/usr/bin/env", environment, VEXTRAL_BINARY, "--port=sim", "--cat"}, dir.path());
  const auto line = program.waitForErr(std::regex("CAT on ([^,\n]*), no client\n"));
  ASSERT_TRUE(line) << program.err();
  EXPECT_EQ(*line, (runtime.path() / "vextral-cat").string());
  EXPECT_TRUE(std::filesystem::is_symlink(runtime.path() / "vextral-cat"));
  program.type("x");
  program.closeInput();
  EXPECT_EQ(program.wait(), 0);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(runtime.path() / "vextral-cat")));
}

// A run ended by SIGTERM ends as an exit command does: the link goes too.
TEST_F(CatHeadless, TheLinkGoesWhenTheRunIsTerminated) {
  start();
  ASSERT_TRUE(std::filesystem::is_symlink(link()));
  ::kill(program->pid(), SIGTERM);
  program->wait();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link())));
}

// The operator's terminal: a CAT set changes the pane as typing does.
TEST(CatInTmux, ASetThroughTheLinkChangesThePaneAndTheTrace) {
  const TypedFrequencyRun typed = typeFrequency705(kSettings);
  ASSERT_EQ(typed.run.status, 0);

  TmuxSession session(paneCommand(kSettings, "--port=sim --cat=cat --trace=trace.vcd"), 80, 31);
  ASSERT_TRUE(session.waitForText("<1> f  =  10.000000 MHz")) << session.capture();
  ASSERT_TRUE(session.waitForText(", no client")) << session.capture();
  {
    CatClient client(session.directory() / "cat");
    ASSERT_TRUE(client.isOpen());
    ASSERT_TRUE(client.send("FA00007050000;ID;"));
    EXPECT_EQ(client.receive(1), "ID020;");
    EXPECT_TRUE(session.waitForText("<1> f  =   7.050000 MHz")) << session.capture();
    EXPECT_TRUE(session.waitForText("-> upper  16.050000 MHz")) << session.capture();
    EXPECT_TRUE(session.waitForText(", 1 client")) << session.capture();
  }
  session.sendKeys({"x"});
  ASSERT_TRUE(session.waitForText("EXIT=0")) << session.capture();
  EXPECT_EQ(readVcd((session.directory() / "trace.vcd").string()).portBytes(), typed.portBytes)
      << "the CAT set's burst is the typed frequency's";
}

}  // namespace
}  // namespace vextral::test
