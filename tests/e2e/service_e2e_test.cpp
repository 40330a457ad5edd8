// The real program as a service: started as systemd starts it, with standard
// input on /dev/null and a notification socket of the test's own, tuned by
// Hamlib's rigctl and stopped by signals.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/background_program.h"
#include "e2e/rig_clients.h"
#include "e2e/run_program.h"
#include "support/loopback_ports.h"
#include "support/notify_socket.h"
#include "support/read_text.h"
#include "support/temp_dir.h"
#include "support/vcd_reader.h"

namespace vextral::test {
namespace {

using namespace std::chrono_literals;

// Runs the program with --service as a separate process and judges it from outside, by its log,
// saved settings, notification messages and exit status. ServiceRun holds the process of one test:
// launch starts it, awaitPort takes the port number out of the log, and set and frequency then
// reach that port through rigctl. awaitPort therefore has to come before the first set or
// frequency. stopWith sends a signal and returns the exit status, after which vextral.dat shows
// what the stop saved. Refused command lines are tried without this fixture, because such a run
// ends by itself.
class ServiceRun : public ::testing::Test {
 protected:
  // Starts the service in the test's directory (without vextral.dat unless
  // the test wrote one), standard input on /dev/null unless a pipe is asked
  // for.
  void launch(bool inputFromPipe = false, const std::vector<std::string>& options = {}) {
    // Port 0 lets the system pick a free port, so that runs side by side do not collide; awaitPort
    // learns from the log which one it was.
    std::vector<std::string> arguments = {VEXTRAL_BINARY, "--service", "--port=sim", "--listen=127.0.0.1:0"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    program = std::make_unique<BackgroundProgram>(
        arguments, dir.path(),
        inputFromPipe ? std::nullopt : std::optional<std::filesystem::path>("/dev/null"));
  }
  // Waits, up to the limit, until the log says where it listens.
  void awaitPort(std::chrono::milliseconds limit = 20s) {
    const auto listening = program->waitForErr(std::regex("listening: rigctl on 127\\.0\\.0\\.1:([0-9]+)\n"), limit);
    ASSERT_TRUE(listening) << program->err();
    port = std::stoi(*listening);
  }
  void start() {
    launch();
    awaitPort();
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port); }
  std::string savedSettings() const { return readText(dir.file("vextral.dat")); }

  void set(const std::string& hz) { expectAnswered(rigctl(address(), {"F", hz}, dir), "F " + hz); }
  std::string frequency() {
    const ProgramRun read = rigctl(address(), {"f"}, dir);
    expectAnswered(read, "f");
    return read.out;
  }

  // Sends the signal and waits for the end: the exit status.
  int stopWith(int signal) {
    ::kill(program->pid(), signal);
    return program->wait();
  }

  // Declared before program and so destroyed after it: the directory the service runs in outlasts
  // the object that holds the process.
  TempDir dir;
  std::unique_ptr<BackgroundProgram> program;
  // Stays 0 until awaitPort has found the line in the log; address() is of no use before that.
  int port = 0;
};

struct StopCase {
  const char* name;
  int signal;
};

// ServiceRun already is a ::testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class ServiceStop : public ServiceRun, public ::testing::WithParamInterface<StopCase> {};

TEST_P(ServiceStop, ASetInADirectoryWithoutSettingsIsTakenAtOnceAndSavedAtTheStop) {
  start();
  set("7050000");
  EXPECT_EQ(frequency(), "7050000\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("vextral.dat"))) << "saved before the minute was up";
  EXPECT_EQ(stopWith(GetParam().signal), 0) << program->err();
  // 7050000 Hz is saved as 7.05 MHz; the other four fields are still the defaults that the log
  // line below names, 9,100,0,888.
  EXPECT_EQ(savedSettings(), "7.05,9,100,0,888\r\n");
  const std::string log = program->err();
  EXPECT_NE(log.find("settings defaulted, " + dir.file("vextral.dat") + ": not found: 10,9,100,0,888\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(std::string("stopping on ") + GetParam().name + "\n"), std::string::npos) << log;
  // One search over both lines, so that nothing may be logged between the save and the final
  // status.
  EXPECT_NE(log.find("settings saved to " + dir.file("vextral.dat") + ": 7.05,9,100,0,888\nstopped, status 0\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(program->out(), "") << "a service writes no screen";
}

// The name does double duty as the test's suffix and as the text expected after "stopping on ", so
// it must be spelled as the log spells it.
INSTANTIATE_TEST_SUITE_P(Signals, ServiceStop,
                         ::testing::Values(StopCase{"SIGTERM", SIGTERM}, StopCase{"SIGINT", SIGINT}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServiceRun, SighupSavesAndTheServiceGoesOn) {
  start();
  set("7050000");
  ::kill(program->pid(), SIGHUP);
  // kill returns before the service has acted on the signal, so the file is waited for rather than
  // read at once.
  EXPECT_TRUE(waitForFileText(dir.file("vextral.dat"), "7.05,9,100,0,888\r\n")) << program->err();
  set("3500000");
  // The answer proves that the second set was handled. The file still holding 7.05 then means that
  // the save is put off, not that the set had yet to arrive.
  EXPECT_EQ(frequency(), "3500000\n");
  EXPECT_EQ(savedSettings(), "7.05,9,100,0,888\r\n") << "saved again before the minute was up";
  EXPECT_EQ(stopWith(SIGTERM), 0) << program->err();
  EXPECT_EQ(savedSettings(), "3.5,9,100,0,888\r\n");
}

struct SettingsCase {
  const char* name;
  const char* content;
  const char* logLine;  // FILE for the settings file's path
};

class ServiceSettings : public ServiceRun, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(ServiceSettings, TheSettingsFileIsLoggedAndNothingWaitsForAnOperator) {
  dir.write("vextral.dat", GetParam().content);
  start();
  const std::string line = std::regex_replace(GetParam().logLine, std::regex("FILE"), dir.file("vextral.dat"));
  // There is no wait here: start() returned on the listening line, so what became of the settings
  // must have been logged by then.
  EXPECT_NE(program->err().find(line + "\n"), std::string::npos) << program->err();
  set("7050000");
  EXPECT_EQ(stopWith(SIGTERM), 0) << program->err();
  // Compares the first field with its comma and no more, because the rest depends on the case: the
  // fourth field is 3 in the Loaded file but 0 in the defaults.
  EXPECT_EQ(savedSettings().substr(0, 5), "7.05,") << savedSettings();
}

// Damaged holds two fields, so reading fails at field 3. In NotANumber, 1e999 lies beyond the
// largest double, about 1.8e308, which gives the overflow in field 1.
INSTANTIATE_TEST_SUITE_P(
    Files, ServiceSettings,
    ::testing::Values(
        SettingsCase{"Loaded", "14,9,100,3,888\r\n", "settings loaded from FILE: 14,9,100,3,888"},
        SettingsCase{"Damaged", "14,9\r\n", "settings defaulted, FILE: Input past end of file in field 3: 10,9,100,0,888"},
        SettingsCase{"NotANumber", "1e999,9,100,0,888\r\n", "settings defaulted, FILE: Overflow in field 1: 10,9,100,0,888"},
        // Read, but the chip cannot be programmed with it: a fault while
        // running, and the service goes on with the recovery's values.
        SettingsCase{"CannotBeProgrammed", "10,9,0,0,888\r\n",
                     "fault: vextral.dat: reference clock 0 cannot be programmed; going on with 10,9,100,0,888"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServiceRun, TellsSystemdItIsReadyOnlyOnceThePortAnswersAndThatItStops) {
  // Made before the launch, so that it is there for the first message the service sends.
  NotifySocket manager(dir.path() / "notify");
  launch(false, {"--trace=trace.vcd"});
  std::vector<std::string> before;
  // Keeps what comes before READY=1, since the last status line among it is checked below. The
  // limit of 20 s applies to each message, not to the loop.
  for (;;) {
    const std::optional<std::string> message = manager.next(20s);
    ASSERT_TRUE(message) << "no READY=1; " << program->err();
    if (*message == "READY=1") break;
    before.push_back(*message);
  }
  // Ready: it listens, and the first burst is done, whole.
  const std::vector<std::uint8_t> burstAtReady = readVcd(dir.file("trace.vcd")).portBytes();
  // With no time to wait, this passes only if the listening line was already in the log when
  // READY=1 came.
  awaitPort(0ms);
  EXPECT_EQ(frequency(), "10000000\n");
  const std::string status = "STATUS=simulated chip (--port=sim); rigctl on " + address() + ", no client";
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(before.back(), status + "; vextral.dat: not found");
  // Once the file is written, its problem is over.
  ::kill(program->pid(), SIGHUP);
  ASSERT_TRUE(waitForFileText(dir.file("vextral.dat"), "10,9,100,0,888\r\n")) << program->err();
  std::optional<std::string> afterSave;
  // Passes over other messages until one equals the status line without the note about the missing
  // file; 5 s of silence end the search and leave afterSave empty.
  while (const auto message = manager.next(5s)) {
    if (*message == status) {
      afterSave = message;
      break;
    }
  }
  EXPECT_TRUE(afterSave) << "the status line kept the note of the missing file";

  EXPECT_EQ(stopWith(SIGTERM), 0) << program->err();
  EXPECT_FALSE(burstAtReady.empty());
  // The frequency was read but never set, so the run has a single burst. Bytes written after
  // READY=1 would make the final trace longer than the copy taken then.
  EXPECT_EQ(burstAtReady, readVcd(dir.file("trace.vcd")).portBytes()) << "the run's one burst was not done at READY=1";
  std::vector<std::string> after;
  while (const auto message = manager.next(0ms)) after.push_back(*message);
  EXPECT_NE(std::find(after.begin(), after.end(), "STOPPING=1"), after.end()) << ::testing::PrintToString(after);
}

// Keys typed for a screen run would change the frequency and quit; a service
// leaves standard input alone.
TEST_F(ServiceRun, StandardInputIsNotRead) {
  launch(true);
  // Typed before the port is awaited, so the keys already lie in the pipe while the service
  // starts.
  program->type("\r1\r17.05\rx");
  awaitPort();
  EXPECT_EQ(frequency(), "10000000\n");
  program->closeInput();
  EXPECT_EQ(frequency(), "10000000\n") << "the end of standard input ended the service";
  EXPECT_EQ(stopWith(SIGTERM), 0) << program->err();
}

// Voluntary context switches of every thread: a wake-up from a sleep.
long wakeUps(pid_t pid) {
  long total = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      // The match must be at the start of the line: the nonvoluntary_ctxt_switches line contains
      // the same text further in and would otherwise be added too.
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stol(line.substr(line.find(':') + 1));
    }
  }
  return total;
}

// wchan names the kernel function in which the process's main thread sleeps, ep_poll for example;
// it does not speak for other threads.
bool sleepsInPoll(pid_t pid) { return readText("/proc/" + std::to_string(pid) + "/wchan").find("poll") != std::string::npos; }

TEST_F(ServiceRun, IdleWithASilentClientItDoesNotWakeUp) {
  start();
  const int client = connectLoopback(static_cast<std::uint16_t>(port));
  ASSERT_GE(client, 0);
  // Accepting the client wakes the service, so that has to be over before the first count is
  // taken.
  ASSERT_TRUE(program->waitForErr(std::regex("rigctl client 127\\.0\\.0\\.1:[0-9]+ connected\n"))) << program->err();
  for (int tries = 0; tries < 200 && !sleepsInPoll(program->pid()); ++tries) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(sleepsInPoll(program->pid()));
  const long before = wakeUps(program->pid());
  std::this_thread::sleep_for(2s);
  // A thread is counted when it goes to sleep. The sleep it is in now is already part of the first
  // count, and waking up and sleeping again would add 1.
  EXPECT_EQ(wakeUps(program->pid()) - before, 0) << "wake-ups in 2 s";
  ::close(client);
  EXPECT_EQ(stopWith(SIGTERM), 0) << program->err();
}

// Kenwood CAT on a pseudo-terminal, beside rigctl or alone: its sets are
// kept as rigctl's are.
struct CatCase {
  const char* name;
  bool withRigctl;
};

class ServiceCat : public ServiceRun, public ::testing::WithParamInterface<CatCase> {};

TEST_P(ServiceCat, ASetThroughTheCatLinkIsSavedAtTheStop) {
  const std::filesystem::path link = dir.path() / "cat";
  // Built here and not by launch(), which always passes --listen and so could not run CAT alone.
  std::vector<std::string> arguments = {VEXTRAL_BINARY, "--service", "--port=sim", "--cat=" + link.string()};
  if (GetParam().withRigctl) arguments.push_back("--listen=127.0.0.1:0");
  program = std::make_unique<BackgroundProgram>(arguments, dir.path(), std::filesystem::path("/dev/null"));
  ASSERT_TRUE(program->waitForErr(std::regex("listening: CAT on [^\n]*\n"))) << program->err();
  const ProgramRun run = rigctlOnSerial("2028", link, {"F", "7050000", "f"}, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Opened rig model 2028, 'TS-480'\n7050000\n") << run.err;
  if (GetParam().withRigctl) {
    // The port line must be in the log by now. The frequency set over CAT is then read through
    // rigctl, which shows that both work on the same settings.
    awaitPort(0ms);
    EXPECT_EQ(frequency(), "7050000\n");
  }
  EXPECT_EQ(stopWith(SIGTERM), 0) << program->err();
  EXPECT_EQ(savedSettings(), "7.05,9,100,0,888\r\n");
  // symlink_status looks at the link itself. A plain exists() follows it and would also report
  // false for a link left behind whose terminal is gone.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link))) << "the link goes at the stop";
}

INSTANTIATE_TEST_SUITE_P(Endpoints, ServiceCat,
                         ::testing::Values(CatCase{"CatAlone", false}, CatCase{"CatAndRigctl", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct UsageCase {
  const char* name;
  std::vector<std::string> options;
  const char* message;
};

class ServiceUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(ServiceUsage, IsRefusedBeforeAnythingIsOpened) {
  TempDir dir;
  std::vector<std::string> arguments = {VEXTRAL_BINARY, "--service", "--port=sim"};
  arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
  const ProgramRun run = runProgram(arguments, dir.path(), "");
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("vextral.dat")));
}

// AWindow passes --listen as well, so that the missing endpoint cannot be the reason for the
// refusal.
INSTANTIATE_TEST_SUITE_P(
    Options, ServiceUsage,
    ::testing::Values(UsageCase{"NoEndpoint", {}, "--service needs --listen or --cat"},
                      UsageCase{"AWindow", {"--listen", "--window"}, "--service has no screen: leave out --window"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vextral::test
