#include "remote/rig_server.h"

#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/program_error.h"
#include "remote/rig_session.h"
#include "server_fixture.h"

namespace vextral {
namespace {

using test::ServerThread;
using test::TestClient;

std::string printed(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

double typedMHz(double hz) { return std::strtod(printed("%.0fe-6", hz).c_str(), nullptr); }

TEST(RigServerListen, ReportsThePortTheSystemChose) {
  test::RecordingRigPanel panel;
  const RigServer::Start started = test::listenRig({"127.0.0.1", 0}, panel, RigFrequency::Output);
  ASSERT_TRUE(started.server) << started.error;
  EXPECT_EQ(started.server->address().host, "127.0.0.1");
  EXPECT_NE(started.server->address().port, 0);
  EXPECT_EQ(started.server->clientCount(), 0u);
}

TEST(RigServerListen, SaysWhyItCannot) {
  test::RecordingRigPanel panel;
  const RigServer::Start first = test::listenRig({"127.0.0.1", 0}, panel, RigFrequency::Output);
  ASSERT_TRUE(first.server) << first.error;
  const ListenAddress taken = first.server->address();
  const RigServer::Start second = test::listenRig(taken, panel, RigFrequency::Output);
  EXPECT_FALSE(second.server);
  EXPECT_EQ(second.error, "cannot listen on " + formatListenAddress(taken) + ": Address already in use");
}

TEST(RigServerListen, Ipv6Loopback) {
  ServerThread server;
  test::RecordingRigPanel probe;
  if (!test::listenRig({"::1", 0}, probe, RigFrequency::Output).server) GTEST_SKIP() << "no IPv6 loopback here";
  server.start({"::1", 0});
  const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(server.port());
  address.sin6_addr = in6addr_loopback;
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::send(fd, "f\n", 2, MSG_NOSIGNAL), 2);
  char reply[32] = {};
  EXPECT_EQ(::recv(fd, reply, sizeof reply - 1, 0), 8);
  EXPECT_STREQ(reply, "7000000\n");
  ::close(fd);
}

// A set whose burst fails, in the command loop after the turn that parked
// it: the client gets an error reply and stays served, as do the others.
TEST(RigServerTurns, PanelErrorLeavesTheServerWhole) {
  test::RecordingRigPanel panel;
  panel.failing = true;
  RigServer::Start started = test::listenRig({"127.0.0.1", 0}, panel, RigFrequency::Output);
  ASSERT_TRUE(started.server) << started.error;
  RigServer& server = *started.server;
  // In this order, so that the turn of the error also closes one before it.
  TestClient leaving(server.address().port);
  TestClient bystander(server.address().port);
  TestClient client(server.address().port);
  leaving.send("q\n");
  bystander.send("m\n");
  client.send("F 1000000\nf\n");
  int thrown = 0;
  std::vector<pollfd> fds;
  // Turns until both have their replies; each poll bounded.
  for (int turn = 0; turn < 100; ++turn) {
    fds.clear();
    server.pollFds(fds);
    ::poll(fds.data(), fds.size(), server.hasWork() ? 0 : 100);
    server.onReady(fds);
    try {
      panel.carryOutParked(server);
    } catch (const ProgramError&) {
      ++thrown;
    }
    if (thrown > 0 && !server.hasWork() && turn > 10) break;
  }
  EXPECT_EQ(thrown, 1);
  EXPECT_EQ(client.receiveLines(2), "RPRT -7\n7000000\n");
  EXPECT_EQ(bystander.receiveLines(2), "USB\n2400\n");
  EXPECT_EQ(leaving.receiveUntilClosed(), "RPRT 0\n");
  EXPECT_EQ(server.clientCount(), 2u);
}

// Clients that retune in steps, each in its own way of writing the set and
// reading the reply: every set is answered and carried out, in order.
struct RetuneCase {
  const char* name;
  const char* setFormat;  // of the Hz
  double firstHz;
  double stepHz;
  int steps;
  bool readsBack;  // an "f" after every set, read with one recv
};

void PrintTo(const RetuneCase& c, std::ostream* os) { *os << c.name; }

class RigServerRetunes : public ::testing::TestWithParam<RetuneCase> {};

TEST_P(RigServerRetunes, EverySetIsAnsweredAndCarriedOutInOrder) {
  const RetuneCase& c = GetParam();
  ServerThread server;
  server.start();
  TestClient client(server.port());
  std::vector<double> expected;
  for (int step = 0; step < c.steps; ++step) {
    const double hz = c.firstHz + c.stepHz * step;
    client.send(printed(c.setFormat, hz));
    EXPECT_EQ(c.readsBack ? client.receiveOnce() : client.receiveLines(1), "RPRT 0\n");
    if (c.readsBack) {
      client.send("f\n");
      EXPECT_EQ(client.receiveOnce(), printed("%.0f\n", hz));
    }
    expected.push_back(typedMHz(hz));
  }
  server.stop();
  EXPECT_EQ(server.panel.sets, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Clients, RigServerRetunes,
    ::testing::Values(
        // gpredict tunes for Doppler with a space-padded "F %10.0f" and reads
        // each reply with one recv.
        RetuneCase{"GpredictDopplerSteps", "F %10.0f\n", 145'800'000.0, -37.0, 20, true},
        // SDR++ sends "F %lf" on every retune.
        RetuneCase{"SdrPlusPlusRetunes", "F %lf\n", 7'000'000.0, 1250.0, 50, false}),
    [](const auto& info) { return std::string(info.param.name); });

// fldigi polls the frequency every 100 ms and sees another program's sets.
TEST(RigServerClients, FldigiPollsWhileAnotherClientTunes) {
  ServerThread server;
  server.start();
  TestClient fldigi(server.port());
  TestClient tuner(server.port());
  for (int poll = 0; poll < 5; ++poll) {
    const double hz = 3'573'000.0 + 500.0 * poll;
    tuner.send(printed("F %.0f\n", hz));
    EXPECT_EQ(tuner.receiveLines(1), "RPRT 0\n");
    fldigi.send("f\n");
    EXPECT_EQ(fldigi.receiveLines(1), printed("%.0f\n", hz));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// WSJT-X sets a frequency ending in 55 Hz and checks that it reads back.
TEST(RigServerClients, WsjtxReadsBackTheHzItSet) {
  for (const RigFrequency mapping : {RigFrequency::Output, RigFrequency::Upper, RigFrequency::Lower}) {
    ServerThread server(mapping);
    server.panel.f = 20.0;
    server.panel.fi = 10.7;
    server.start();
    TestClient wsjtx(server.port());
    wsjtx.send("\\set_freq 14074055.000000\n\\get_freq\n");
    EXPECT_EQ(wsjtx.receiveLines(2), "RPRT 0\n14074055\n");
  }
}

TEST(RigServerClients, PipelinedCommandsAnsweredInOrder) {
  ServerThread server;
  server.start();
  TestClient client(server.port());
  std::string commands;
  std::string replies;
  std::vector<double> expected;
  for (int i = 0; i < 200; ++i) {
    const double hz = 10'000'000.0 + 1000.0 * i + 55;
    commands += printed("F %.0f\nf\n", hz);
    replies += "RPRT 0\n" + printed("%.0f\n", hz);
    expected.push_back(typedMHz(hz));
  }
  client.send(commands);
  EXPECT_EQ(client.receiveLines(400), replies);
  server.stop();
  EXPECT_EQ(server.panel.sets, expected);
  EXPECT_EQ(server.panel.f, expected.back());
}

TEST(RigServerClients, WholeDumpStateInOneReceive) {
  ServerThread server;
  server.start();
  TestClient client(server.port());
  client.send("\\chk_vfo\n");
  EXPECT_EQ(client.receiveOnce(), "0\n");
  client.send("\\dump_state\n");
  EXPECT_EQ(client.receiveOnce(), rigDumpState(RigFrequency::Output, 0.455, 300.0));
}

// rigctld's reply to quit, which Hamlib's client reads before it closes.
TEST(RigServerConnections, QuitIsAnsweredThenClosed) {
  ServerThread server;
  server.start();
  TestClient client(server.port());
  client.send("f\nq\nf\n");
  EXPECT_EQ(client.receiveUntilClosed(), "7000000\nRPRT 0\n");
}

TEST(RigServerConnections, ClientThatStopsSendingStillGetsItsReplies) {
  ServerThread server;
  server.start();
  TestClient client(server.port());
  client.send("f\nm\n");
  ::shutdown(client.fd(), SHUT_WR);
  EXPECT_EQ(client.receiveUntilClosed(), "7000000\nUSB\n2400\n");
}

// The port a client connected from, as the server sees it.
std::string clientAddress(const TestClient& client) {
  sockaddr_in own{};
  socklen_t length = sizeof own;
  EXPECT_EQ(::getsockname(client.fd(), reinterpret_cast<sockaddr*>(&own), &length), 0);
  return "127.0.0.1:" + std::to_string(ntohs(own.sin_port));
}

// Each client that comes or goes is told, by its address, with the count.
TEST(RigServerConnections, ClientCountFollowsConnections) {
  ServerThread server;
  server.start();
  auto first = std::make_unique<TestClient>(server.port());
  const std::string firstAddress = clientAddress(*first);
  first->send("f\n");
  first->receiveLines(1);
  TestClient second(server.port());
  second.send("f\n");
  second.receiveLines(1);
  first.reset();
  EXPECT_TRUE(server.waitForClientCount(1));
  EXPECT_EQ(server.clientCounts(), (std::vector<std::size_t>{1, 2, 1}));
  using Event = RigServer::ClientEvent;
  EXPECT_EQ(server.clientEvents(), (std::vector<Event>{Event::Connected, Event::Connected, Event::Left}));
  EXPECT_EQ(server.clientAddresses(), (std::vector<std::string>{firstAddress, clientAddress(second), firstAddress}));
}

TEST(RigServerLimits, SeventeenthClientClosedAtOnceOthersServed) {
  ServerThread server;
  server.start();
  std::vector<std::unique_ptr<TestClient>> clients;
  for (std::size_t i = 0; i < RigServer::kMaxClients; ++i) {
    clients.push_back(std::make_unique<TestClient>(server.port()));
    clients.back()->send("f\n");
    EXPECT_EQ(clients.back()->receiveLines(1), "7000000\n");
  }
  TestClient extra(server.port());
  extra.send("f\n");
  EXPECT_EQ(extra.receiveUntilClosed(), "RPRT -9\n");
  for (const auto& client : clients) {
    client->send("m\n");
    EXPECT_EQ(client->receiveLines(2), "USB\n2400\n");
  }
  // A place that comes free is taken again.
  clients.front().reset();
  EXPECT_TRUE(server.waitForClientCount(RigServer::kMaxClients - 1));
  TestClient late(server.port());
  late.send("f\n");
  EXPECT_EQ(late.receiveLines(1), "7000000\n");
  const std::vector<std::size_t> counts = server.clientCounts();
  EXPECT_EQ(*std::max_element(counts.begin(), counts.end()), RigServer::kMaxClients);
  const std::vector<RigServer::ClientEvent> events = server.clientEvents();
  EXPECT_EQ(std::count(events.begin(), events.end(), RigServer::ClientEvent::Refused), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), RigServer::ClientEvent::Left), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), RigServer::ClientEvent::Connected),
            static_cast<std::ptrdiff_t>(RigServer::kMaxClients + 1));
  // The one turned away is told by its address.
  const auto refused = std::find(events.begin(), events.end(), RigServer::ClientEvent::Refused);
  ASSERT_NE(refused, events.end());
  EXPECT_EQ(server.clientAddresses()[static_cast<std::size_t>(refused - events.begin())], clientAddress(extra));
}

struct BadInputCase {
  const char* name;
  std::string input;
  std::string replies;  // before the connection closes
};

void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

class RigServerBadInput : public testing::TestWithParam<BadInputCase> {};

// A bad line closes that connection after an error reply; another client
// and the panel do not notice.
TEST_P(RigServerBadInput, ClosesThatConnectionOnly) {
  ServerThread server;
  server.start();
  TestClient bystander(server.port());
  bystander.send("F 7050000\n");
  EXPECT_EQ(bystander.receiveLines(1), "RPRT 0\n");
  TestClient bad(server.port());
  bad.send(GetParam().input);
  EXPECT_EQ(bad.receiveUntilClosed(), GetParam().replies);
  bystander.send("f\n");
  EXPECT_EQ(bystander.receiveLines(1), "7050000\n");
  server.stop();
  EXPECT_EQ(server.panel.sets.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RigServerBadInput,
    testing::Values(BadInputCase{"LineOverOneKiB", std::string(1025, 'f'), "RPRT -8\n"},
                    BadInputCase{"LongLineAfterGoodOnes", "f\n" + std::string(4000, ' ') + "F 1\n", "7050000\nRPRT -8\n"},
                    BadInputCase{"BinaryJunk", std::string("f\n\x00\xff\xfe junk F 1\n", 14), "7050000\nRPRT -8\n"},
                    BadInputCase{"TelnetNegotiation", "\xff\xfb\x01" "F 1\n", "RPRT -8\n"}),
    [](const testing::TestParamInfo<BadInputCase>& info) { return std::string(info.param.name); });

// A client that sends and does not read is paced: read no more while its
// replies pile up, and keeps nobody waiting meanwhile. Once it reads, every
// reply it asked for comes, none dropped.
TEST(RigServerLimits, ClientThatDoesNotReadIsPacedNotDropped) {
  ServerThread server;
  server.start();
  TestClient reader(server.port());
  TestClient flooder(server.port(), 4096);
  const int sendBuffer = 8192;
  ::setsockopt(flooder.fd(), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
  const std::string request = "\\dump_state\n";
  std::string batch;
  for (int i = 0; i < 50; ++i) batch += request;
  std::size_t requests = 0;
  bool blocked = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int round = 0; round < 5000 && !blocked && std::chrono::steady_clock::now() < deadline; ++round) {
    const ssize_t sent = ::send(flooder.fd(), batch.data(), batch.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) requests += static_cast<std::size_t>(sent) / request.size();
    // Once the server stops reading, the kernel's buffers fill and a send blocks.
    blocked = sent != static_cast<ssize_t>(batch.size());
    if (sent > 0 && !blocked) {
      reader.send("f\n");
      EXPECT_EQ(reader.receiveLines(1), "7000000\n");
    }
  }
  ASSERT_TRUE(blocked);
  reader.send("m\n");
  EXPECT_EQ(reader.receiveLines(2), "USB\n2400\n");
  EXPECT_EQ(server.clientCounts().back(), 2u);
  // What it sent of the last batch may end in half a request; the line
  // ends it, and quit ends the stream.
  ::send(flooder.fd(), "\nq\n", 3, MSG_NOSIGNAL);
  const std::string replies = flooder.receiveUntilClosed();
  std::size_t dumps = 0;
  for (std::size_t at = replies.find("done\n"); at != std::string::npos; at = replies.find("done\n", at + 1)) ++dumps;
  EXPECT_GE(dumps, requests);
  EXPECT_TRUE(replies.ends_with("RPRT 0\n"));
}

// "printf 'F 7090000' | nc -q1 HOST PORT": the last line needs no line end.
TEST(RigServerConnections, LastLineWithoutItsEndIsCarriedOut) {
  ServerThread server;
  server.start();
  TestClient client(server.port());
  client.send("f\nF 7090000");
  client.shutdownSending();
  EXPECT_EQ(client.receiveUntilClosed(), "7000000\nRPRT 0\n");
  server.stop();
  EXPECT_EQ(server.panel.sets, (std::vector<double>{7.09}));
}

// The accepted socket of the client, found among the process's descriptors
// by its peer: this side's own address.
int acceptedSocketOf(const TestClient& client) {
  sockaddr_storage mine{};
  socklen_t length = sizeof mine;
  ::getsockname(client.fd(), reinterpret_cast<sockaddr*>(&mine), &length);
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0 && peerLength == length &&
        std::memcmp(&peer, &mine, length) == 0) {
      return fd;
    }
  }
  return -1;
}

// No wait for the client's delayed acknowledgement before a reply, and
// dead peers found by keepalive probes.
TEST(RigServerConnections, AcceptedSocketsSendAtOnceAndProbeTheirPeers) {
  ServerThread server;
  server.start();
  TestClient client(server.port());
  client.send("f\n");
  EXPECT_EQ(client.receiveLines(1), "7000000\n");
  const int accepted = acceptedSocketOf(client);
  ASSERT_GE(accepted, 0);
  int value = 0;
  socklen_t size = sizeof value;
  ASSERT_EQ(::getsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &value, &size), 0);
  EXPECT_NE(value, 0);
  ASSERT_EQ(::getsockopt(accepted, SOL_SOCKET, SO_KEEPALIVE, &value, &size), 0);
  EXPECT_NE(value, 0);
  ASSERT_EQ(::getsockopt(accepted, IPPROTO_TCP, TCP_KEEPIDLE, &value, &size), 0);
  EXPECT_LE(value, 60);
}

}  // namespace
}  // namespace vextral
