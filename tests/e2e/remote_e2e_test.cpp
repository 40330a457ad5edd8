// The real program's rig-control server against Hamlib's own clients, rigctl
// and rigctld, and against the operator's screen in a terminal.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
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
#include "support/loopback_ports.h"
#include "support/read_text.h"
#include "support/temp_dir.h"
#include "support/vcd_reader.h"

namespace vextral::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kSettings = "10,9,100,0,888\r\n";

class RemoteHeadless : public HeadlessEndpointRun {
 protected:
  void start(const std::vector<std::string>& options = {}) {
    launch(kSettings, "--listen=127.0.0.1:0", options);
    port = program->listeningPort();
    ASSERT_NE(port, 0) << program->err();
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port); }

  int port = 0;
};

TEST_F(RemoteHeadless, RigctlSetsAndReadsTheFrequencyAndTheChangeIsSaved) {
  start();
  const ProgramRun set = rigctl(address(), {"F", "7050000"}, dir);
  expectAnswered(set, "F 7050000");
  const ProgramRun read = rigctl(address(), {"f"}, dir);
  expectAnswered(read, "f");
  EXPECT_EQ(read.out, "7050000\n");
  const ProgramRun mode = rigctl(address(), {"M", "USB", "2400", "m"}, dir);
  expectAnswered(mode, "M USB 2400");
  EXPECT_EQ(mode.out.substr(0, 4), "USB\n") << mode.out;

  EXPECT_EQ(finish(), 0) << program->err();
  EXPECT_EQ(readText(dir.file("vextral.dat")), "7.05,9,100,0,888\r\n");
  EXPECT_NE(program->out().find("<1> f  =   7.050000 MHz"), std::string::npos) << program->out();
}

// The reads loggers poll, and the attenuation as a level, from Hamlib's own
// client against the program: the set is the typed attenuation's, and saved.
TEST_F(RemoteHeadless, RigctlPollsAndSetsTheAttenuationLevel) {
  start();
  const ProgramRun run = rigctl(address(), {"v", "s", "t", "get_powerstat", "l", "ATT", "L", "ATT", "10", "l", "ATT"}, dir);
  expectAnswered(run, "the polled reads and ATT");
  EXPECT_EQ(run.out, "VFOA\n0\nVFOA\n0\n1\n0\n10\n");
  EXPECT_EQ(finish(), 0) << program->err();
  EXPECT_EQ(readText(dir.file("vextral.dat")), "10,9,100,10,888\r\n");
}

// Without a screen each client is a line of the log, with its address,
// instead of the whole port line again.
TEST_F(RemoteHeadless, ClientsComingAndGoingAreLoggedALineEach) {
  start();
  EXPECT_TRUE(program->waitForErr(std::regex("rigctl on 127\\.0\\.0\\.1:[0-9]+, no client\n")));
  const int fd = connectLoopback(static_cast<std::uint16_t>(port));
  ASSERT_GE(fd, 0) << "cannot connect to port " << port;
  sockaddr_in mine{};
  socklen_t length = sizeof mine;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &length), 0);
  const std::string client = "127.0.0.1:" + std::to_string(ntohs(mine.sin_port));
  EXPECT_TRUE(program->waitForErr(std::regex("\nrigctl client " + client + " connected\n"))) << program->err();
  ::close(fd);
  EXPECT_TRUE(program->waitForErr(std::regex("connected\nrigctl client " + client + " left\n"))) << program->err();
  EXPECT_EQ(finish(), 0);
  const std::string log = program->err();
  std::size_t portLines = 0;
  for (std::size_t at = log.find("rigctl on "); at != std::string::npos; at = log.find("rigctl on ", at + 1)) ++portLines;
  EXPECT_EQ(portLines, 1u) << log;
}

// A client beyond the limit reads an error before its close, and the log
// says it was refused.
TEST_F(RemoteHeadless, AClientBeyondTheLimitIsToldAndLogged) {
  start();
  std::vector<int> clients;
  for (int i = 0; i < 16; ++i) {
    clients.push_back(connectLoopback(static_cast<std::uint16_t>(port)));
    ASSERT_GE(clients.back(), 0);
    // Answered: taken in.
    ASSERT_EQ(::write(clients.back(), "f\n", 2), 2);
    char reply[16];
    pollfd answered{clients.back(), POLLIN, 0};
    ASSERT_EQ(::poll(&answered, 1, 10'000), 1);
    ASSERT_GT(::read(clients.back(), reply, sizeof reply), 0);
  }
  // Sixteen connects in a moment are more than the log takes in a second;
  // in the next one the rest is counted before the refusal.
  std::this_thread::sleep_for(1100ms);
  const int extra = connectLoopback(static_cast<std::uint16_t>(port));
  ASSERT_GE(extra, 0);
  std::string reply;
  char buffer[64];
  pollfd ready{extra, POLLIN, 0};
  while (::poll(&ready, 1, 10'000) == 1) {
    const ssize_t count = ::read(extra, buffer, sizeof buffer);
    if (count <= 0) break;
    reply.append(buffer, static_cast<std::size_t>(count));
  }
  EXPECT_EQ(reply, "RPRT -9\n");
  EXPECT_TRUE(program->waitForErr(
      std::regex("\n([0-9]+ lines? about clients left out\n)?rigctl client 127\\.0\\.0\\.1:[0-9]+ refused: no place left\n")))
      << program->err();
  ::close(extra);
  for (const int fd : clients) ::close(fd);
  EXPECT_EQ(finish(), 0);
}

// A first run waits at "Press any key." before its first burst: a client
// that comes then is counted on the port line, with no port text before.
TEST(RemoteBeforeTheFirstBurst, ThePortLineHasNoStraySeparator) {
  const int port = freeLoopbackPort();
  const std::string command = shellQuoted(VEXTRAL_BINARY) + " --port=sim --listen=127.0.0.1:" + std::to_string(port) +
                              "; echo \"EXIT=$?\"; exec sleep 600";
  TmuxSession session(command, 80, 31);
  ASSERT_TRUE(session.waitForText("Press any key")) << session.capture();
  int fd = -1;
  for (int tries = 0; tries < 400 && fd < 0; ++tries) {
    fd = connectLoopback(static_cast<std::uint16_t>(port));
    if (fd < 0) std::this_thread::sleep_for(25ms);
  }
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(session.waitForText("rigctl on 127.0.0.1:" + std::to_string(port) + ", 1 client")) << session.capture();
  EXPECT_EQ(session.capture().find("; rigctl"), std::string::npos) << session.capture();
  ::close(fd);
  session.sendKeys({"Enter"});
  session.sendKeys({"x"});
  EXPECT_TRUE(session.waitForText("EXIT=0")) << session.capture();
}

TEST_F(RemoteHeadless, ARemoteSetProgramsTheChipAsTheTypedFrequencyDoes) {
  // The same change typed at the prompt, in a run of its own.
  const TypedFrequencyRun typed = typeFrequency705(kSettings);
  ASSERT_EQ(typed.run.status, 0);

  start();
  expectAnswered(rigctl(address(), {"F", "7050000"}, dir), "F 7050000");
  ASSERT_EQ(finish(), 0);
  EXPECT_EQ(readVcd(dir.file("trace.vcd")).portBytes(), typed.portBytes) << "the same bursts, bit for bit";
  EXPECT_EQ(program->out(), typed.run.out) << "the same final screen";
}

TEST_F(RemoteHeadless, RigctldAsAProxyPassesTheSetAndTheRead) {
  start();
  {
    const Rigctld rigctld(static_cast<std::uint16_t>(port), dir.path());
    ASSERT_TRUE(rigctld.ready()) << "rigctld did not come up";
    const std::string proxy = "127.0.0.1:" + std::to_string(rigctld.port());
    expectAnswered(rigctl(proxy, {"F", "14074000"}, dir), "F through rigctld");
    const ProgramRun read = rigctl(proxy, {"f"}, dir);
    expectAnswered(read, "f through rigctld");
    EXPECT_EQ(read.out, "14074000\n");
    // The proxy reads the panel itself: the value is the panel's, not a cache.
    const ProgramRun direct = rigctl(address(), {"f"}, dir);
    EXPECT_EQ(direct.out, "14074000\n");
  }
  EXPECT_EQ(finish(), 0);
  EXPECT_EQ(readText(dir.file("vextral.dat")), "14.074,9,100,0,888\r\n");
}

TEST_F(RemoteHeadless, SetsAreRefusedWhileTheOperatorTypesAndReadsStillAnswer) {
  start();
  program->type("f7");  // the prompt is open, the value half typed
  // The prompt is up once the program has taken the keys: a read shows it
  // answers, and a set is refused rather than changing the value under it.
  const ProgramRun read = rigctl(address(), {"f"}, dir);
  expectAnswered(read, "f at the prompt");
  EXPECT_EQ(read.out, "10000000\n");
  const ProgramRun set = rigctl(address(), {"F", "3000000"}, dir);
  EXPECT_FALSE(set.timedOut);
  EXPECT_NE(set.out.find("Command rejected by the rig"), std::string::npos) << set.out << set.err;
  program->type(".5\r");
  EXPECT_EQ(finish(), 0);
  EXPECT_EQ(readText(dir.file("vextral.dat")), "7.5,9,100,0,888\r\n");
}

TEST(RemoteListen, AnAddressThatCannotBeListenedOnEndsTheRunBeforeItStarts) {
  // A port already taken, on loopback.
  const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(taken, 1), 0);
  ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string takenPort = std::to_string(ntohs(address.sin_port));

  struct Case {
    std::string listen;
    const char* error;
  };
  // 192.0.2.1 is a documentation address no machine has: nothing listens, so
  // nobody can tune the panel from elsewhere and no warning says so.
  const std::vector<Case> cases = {
      {"127.0.0.1:" + takenPort, "Address already in use"},
      {"192.0.2.1:4532", "Cannot assign requested address"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("vextral.dat", kSettings);
    const ProgramRun run =
        runProgram({VEXTRAL_BINARY, "--port=sim", "--trace=trace.vcd", "--listen=" + c.listen}, dir.path(), "x");
    EXPECT_EQ(run.status, 2) << c.listen << ": " << run.err;
    EXPECT_NE(run.err.find("vextral: cannot listen on " + c.listen), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("tuned from beyond this machine"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << "the run did not start";
    EXPECT_FALSE(std::filesystem::exists(dir.file("trace.vcd"))) << "nothing is created for a run that cannot start";
    EXPECT_EQ(readText(dir.file("vextral.dat")), kSettings);
  }

  // In a terminal the screen is never set up for a run that cannot start.
  TempDir dir;
  dir.write("vextral.dat", kSettings);
  const std::string command = std::string(VEXTRAL_BINARY) + " --port=sim --listen=127.0.0.1:" + takenPort;
  const ProgramRun inTerminal = runProgram({"/usr/bin/env", "TERM=xterm", "/usr/bin/script", "-q", "-e", "-c",
                                            command, "/dev/null"},
                                           dir.path(), "");
  EXPECT_EQ(inTerminal.status, 2) << inTerminal.out;
  EXPECT_NE(inTerminal.out.find("Address already in use"), std::string::npos) << inTerminal.out;
  EXPECT_EQ(inTerminal.out.find("\x1b[?1049h"), std::string::npos) << "the alternate screen was entered";
  ::close(taken);
}

// The operator's terminal: a remote set changes the pane as typing does.
TEST(RemoteInTmux, ARemoteSetChangesThePaneAndTheTrace) {
  const TypedFrequencyRun typed = typeFrequency705(kSettings);
  ASSERT_EQ(typed.run.status, 0);

  TmuxSession session(paneCommand(kSettings, "--port=sim --listen=127.0.0.1:0 --trace=trace.vcd"), 80, 31);
  ASSERT_TRUE(session.waitForText("<1> f  =  10.000000 MHz")) << session.capture();
  ASSERT_TRUE(session.waitForText(", no client")) << session.capture();
  std::smatch match;
  const std::string screen = session.capture();
  ASSERT_TRUE(std::regex_search(screen, match, std::regex("rigctl on 127\\.0\\.0\\.1:([0-9]+)")));

  TempDir dir;
  expectAnswered(rigctl("127.0.0.1:" + match[1].str(), {"F", "7050000"}, dir), "F 7050000");
  EXPECT_TRUE(session.waitForText("<1> f  =   7.050000 MHz")) << session.capture();
  EXPECT_TRUE(session.waitForText("-> upper  16.050000 MHz")) << session.capture();
  session.sendKeys({"x"});
  ASSERT_TRUE(session.waitForText("EXIT=0")) << session.capture();
  EXPECT_EQ(readVcd((session.directory() / "trace.vcd").string()).portBytes(), typed.portBytes)
      << "the remote set's burst is the typed frequency's";
}

// Nothing acts unseen: while the terminal is too small to show the panel a
// remote set is refused as a key is, and taken again once it shows.
TEST(RemoteInTmux, SetsAreRefusedWhileTheTerminalIsTooSmall) {
  const int port = freeLoopbackPort();
  const std::string address = "127.0.0.1:" + std::to_string(port);
  TmuxSession session(paneCommand(kSettings, "--port=sim --listen=" + address), 80, 31);
  ASSERT_TRUE(session.waitForText(", no client")) << session.capture();
  session.resize(70, 20);
  ASSERT_TRUE(session.waitForText("Vextral needs a terminal of at least 80 \u00d7 30")) << session.capture();
  TempDir dir;
  const ProgramRun refused = rigctl(address, {"F", "7050000", "f"}, dir);
  EXPECT_FALSE(refused.timedOut);
  EXPECT_NE(refused.out.find("Command rejected by the rig"), std::string::npos) << refused.out << refused.err;
  EXPECT_TRUE(refused.out.ends_with("10000000\n")) << refused.out;
  session.resize(80, 31);
  ASSERT_TRUE(session.waitForText("<1> f  =  10.000000 MHz")) << session.capture();
  expectAnswered(rigctl(address, {"F", "7050000"}, dir), "F once the panel shows");
  EXPECT_TRUE(session.waitForText("<1> f  =   7.050000 MHz")) << session.capture();
  session.sendKeys({"x"});
  EXPECT_TRUE(session.waitForText("EXIT=0")) << session.capture();
}

}  // namespace
}  // namespace vextral::test
