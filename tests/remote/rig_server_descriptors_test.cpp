// The server when the process has no descriptor left: a pending connection
// must not keep the one poll() returning at once for ever, the clients it
// has stay served, and it accepts again once descriptors are free.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "remote/rig_server.h"
#include "remote/rig_session.h"
#include "support/in_child.h"
#include "support/loopback_ports.h"
#include "support/recording_rig_panel.h"

namespace vextral {
namespace {

// How long one turn may wait for what the test just sent over loopback.
constexpr int kTurnTimeoutMs = 10'000;
// Turns with nothing to do, each of which a busy listening socket would wake.
constexpr int kIdleTurns = 20;

using test::inChild;

// A socket made while descriptors are left, connected when the test wants.
class Peer {
 public:
  Peer() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  ~Peer() { ::close(fd_); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  bool connectTo(std::uint16_t port) const {
    const sockaddr_in address = test::loopbackAddress(port);
    return ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  bool send(const std::string& bytes) const {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // What one bounded wait brings: "" at the end of the stream or a reset,
  // "(nothing)" when nothing comes.
  std::string receive() const {
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, kTurnTimeoutMs) != 1) return "(nothing)";
    char buffer[256];
    const ssize_t count = ::recv(fd_, buffer, sizeof buffer, 0);
    return count > 0 ? std::string(buffer, static_cast<std::size_t>(count)) : std::string();
  }

 private:
  int fd_;
};

// One turn of the program's loop; returns how many descriptors woke it.
int turn(RigServer& server, int timeoutMs) {
  std::vector<pollfd> fds;
  server.pollFds(fds);
  const int woken = ::poll(fds.data(), fds.size(), timeoutMs);
  server.onReady(fds);
  return woken;
}

// Turns (bounded) until the server has count clients.
bool turnUntilClients(RigServer& server, std::size_t count) {
  for (int i = 0; i < 10 && server.clientCount() != count; ++i) turn(server, kTurnTimeoutMs);
  return server.clientCount() == count;
}

// Turns that find nothing to do: the listening socket must not wake them.
std::string spinCheck(RigServer& server) {
  int wakes = 0;
  for (int i = 0; i < kIdleTurns; ++i) wakes += turn(server, 0) > 0 ? 1 : 0;
  return wakes == 0 ? "" : "the server woke " + std::to_string(wakes) + " of " + std::to_string(kIdleTurns) +
                               " idle turns (a busy loop)";
}

// A served client answers a frequency query.
std::string servedCheck(RigServer& server, const Peer& peer, const std::string& who) {
  if (!peer.send("f\n")) return who + " cannot send";
  turn(server, kTurnTimeoutMs);
  const std::string reply = peer.receive();
  return reply == "7000000\n" ? "" : who + " got \"" + reply + "\" for its query";
}

// Opens descriptors until none is left, below a lowered limit; closed with it.
class FullTable {
 public:
  FullTable() {
    const rlimit limit{256, 256};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    for (int i = 0; i < 1024; ++i) {
      const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        full_ = errno == EMFILE;
        return;
      }
      fds_.push_back(fd);
    }
  }
  ~FullTable() { release(); }
  FullTable(const FullTable&) = delete;
  FullTable& operator=(const FullTable&) = delete;

  bool full() const { return full_; }
  void leaveOne() {
    if (!fds_.empty()) ::close(fds_.back());
    fds_.pop_back();
  }
  void release() {
    for (const int fd : fds_) ::close(fd);
    fds_.clear();
  }

 private:
  std::vector<int> fds_;
  bool full_ = false;
};

#define RETURN_IF_FAILED(report)               \
  do {                                         \
    const std::string failed = (report);       \
    if (!failed.empty()) return failed;        \
  } while (false)

std::string refuseKeepAndAcceptAgain() {
  test::RecordingRigPanel panel;
  RigServer::Start started = RigServer::listen({"127.0.0.1", 0});
  if (!started.server) return "cannot listen: " + started.error;
  RigServer& server = *started.server;
  server.serveSessions(rigSessions(panel, RigFrequency::Output));
  const std::uint16_t port = server.address().port;
  const Peer kept, newcomer, later;
  if (!kept.connectTo(port) || !turnUntilClients(server, 1)) return std::string("no first client");
  // The sanitizers check a call's type the first time with descriptors of
  // their own: have that done while some are left.
  RETURN_IF_FAILED(servedCheck(server, kept, "the first client"));

  auto table = std::make_unique<FullTable>();
  if (!table->full()) return std::string("cannot fill the descriptor table");
  if (!newcomer.connectTo(port)) return std::string("the newcomer cannot connect");
  turn(server, kTurnTimeoutMs);
  RETURN_IF_FAILED(spinCheck(server));
  // Closed at once, as a client over the limit is, rather than
  // left waiting where it would wake every turn.
  const std::string refused = newcomer.receive();
  if (!refused.empty()) return "the newcomer got \"" + refused + "\", not a closed connection";
  if (server.clientCount() != 1) return "clients: " + std::to_string(server.clientCount());
  RETURN_IF_FAILED(servedCheck(server, kept, "the first client"));

  table.reset();
  if (!later.connectTo(port) || !turnUntilClients(server, 2)) {
    return std::string("no client accepted once descriptors were free");
  }
  RETURN_IF_FAILED(servedCheck(server, later, "the later client"));
  RETURN_IF_FAILED(servedCheck(server, kept, "the first client"));
  return std::string();
}

// Started with the last descriptor, the server has none to spare: it stops
// watching the listening socket until a turn finds room again, and the
// connection that waited meanwhile is then taken.
std::string startWithTheLastDescriptor() {
  test::RecordingRigPanel panel;
  const Peer waiting;
  // The sanitizers check the server's type the first time with descriptors
  // of their own: have that done while some are left.
  if (!RigServer::listen({"127.0.0.1", 0}).server) return std::string("cannot listen before the table is full");
  auto table = std::make_unique<FullTable>();
  if (!table->full()) return std::string("cannot fill the descriptor table");
  table->leaveOne();
  RigServer::Start started = RigServer::listen({"127.0.0.1", 0});
  if (!started.server) return "cannot listen: " + started.error;
  RigServer& server = *started.server;
  server.serveSessions(rigSessions(panel, RigFrequency::Output));
  if (!waiting.connectTo(server.address().port)) return std::string("cannot connect");
  turn(server, kTurnTimeoutMs);
  RETURN_IF_FAILED(spinCheck(server));
  if (server.clientCount() != 0) return "clients: " + std::to_string(server.clientCount());

  table.reset();
  turn(server, 0);  // any turn, as a key or another source brings
  if (!turnUntilClients(server, 1)) return std::string("the waiting client was never accepted");
  RETURN_IF_FAILED(servedCheck(server, waiting, "the waiting client"));
  return std::string();
}

TEST(RigServerNoDescriptorLeft, RefusesTheNewcomerKeepsTheClientsAndAcceptsAgain) {
  EXPECT_EQ(inChild(refuseKeepAndAcceptAgain), "");
}

TEST(RigServerNoDescriptorLeft, StartedWithTheLastDescriptorWaitsForRoom) {
  EXPECT_EQ(inChild(startWithTheLastDescriptor), "");
}

}  // namespace
}  // namespace vextral
