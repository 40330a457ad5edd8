#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "remote/rig_server.h"
#include "remote/rig_session.h"
#include "support/loopback_ports.h"
#include "support/recording_rig_panel.h"
#include "support/transport_loop.h"

namespace vextral::test {

// How long a test waits for a reply before it calls the server hung.
inline constexpr int kReplyTimeoutMs = 10'000;

// A server listening at address with rigctld sessions on panel.
inline RigServer::Start listenRig(const ListenAddress& address, SessionPanel& panel, RigFrequency mapping) {
  RigServer::Start started = RigServer::listen(address);
  if (started.server) started.server->serveSessions(rigSessions(panel, mapping));
  return started;
}

// A RigServer serving rigctld sessions on a loopback port of the system's
// choice, run by its own poll loop in a thread, the way the program runs it:
// the sets parked in a turn are carried out after it. The panel may be
// touched only before start() and after stop().
class ServerThread {
 public:
  explicit ServerThread(RigFrequency mapping = RigFrequency::Output) : mapping_(mapping) {}
  ~ServerThread() { stop(); }
  ServerThread(const ServerThread&) = delete;
  ServerThread& operator=(const ServerThread&) = delete;

  RecordingRigPanel panel;

  void start(const ListenAddress& address = {"127.0.0.1", 0}) {
    RigServer::Start started = listenRig(address, panel, mapping_);
    ASSERT_TRUE(started.server) << started.error;
    server_ = std::move(started.server);
    port_ = server_->address().port;
    server_->setClientsChanged([this] {
      std::lock_guard lock(mutex_);
      counts_.push_back(server_->clientCount());
    });
    server_->setClientEvents([this](RigServer::ClientEvent event, const std::string& address) {
      std::lock_guard lock(mutex_);
      events_.push_back(event);
      addresses_.push_back(address);
    });
    loop_ = std::make_unique<TransportLoop>(*server_, panel);
  }

  void stop() { loop_.reset(); }

  std::uint16_t port() const { return port_; }

  // Every client count the server reported, in order.
  std::vector<std::size_t> clientCounts() {
    std::lock_guard lock(mutex_);
    return counts_;
  }

  // Every client event the server reported, in order.
  std::vector<RigServer::ClientEvent> clientEvents() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // The address reported with each of them.
  std::vector<std::string> clientAddresses() {
    std::lock_guard lock(mutex_);
    return addresses_;
  }

  // Waits (bounded) until the server reports count clients.
  bool waitForClientCount(std::size_t count) {
    for (int tries = 0; tries < kReplyTimeoutMs / 5; ++tries) {
      {
        std::lock_guard lock(mutex_);
        if (!counts_.empty() && counts_.back() == count) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

 private:
  RigFrequency mapping_;
  std::unique_ptr<RigServer> server_;
  std::uint16_t port_ = 0;
  std::unique_ptr<TransportLoop> loop_;
  std::mutex mutex_;
  std::vector<std::size_t> counts_;
  std::vector<RigServer::ClientEvent> events_;
  std::vector<std::string> addresses_;
};

// A scripted client on a blocking socket; every wait is bounded.
class TestClient {
 public:
  // receiveBuffer > 0 shrinks the socket's receive buffer, for a client
  // that does not read.
  explicit TestClient(std::uint16_t port, int receiveBuffer = 0) {
    fd_ = connectLoopback(port, receiveBuffer);
    if (fd_ < 0) ADD_FAILURE() << "cannot connect to port " << port;
  }
  ~TestClient() { close(); }
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  int fd() const { return fd_; }

  // Says it will send no more; the replies still come.
  void shutdownSending() { ::shutdown(fd_, SHUT_WR); }

  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) {
        ADD_FAILURE() << "send failed: " << std::strerror(errno);
        return;
      }
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
  }

  // One recv, as gpredict reads a reply. Empty at the end of the stream.
  std::string receiveOnce() {
    if (!readable()) return {};
    char buffer[65536];
    const ssize_t count = ::recv(fd_, buffer, sizeof buffer, 0);
    return count > 0 ? std::string(buffer, static_cast<std::size_t>(count)) : std::string();
  }

  // Until `lines` line ends have come.
  std::string receiveLines(std::size_t lines) {
    std::string text;
    while (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) < lines) {
      const std::string more = receiveOnce();
      if (more.empty()) {
        ADD_FAILURE() << "the stream ended after \"" << text << "\"";
        break;
      }
      text += more;
    }
    return text;
  }

  // What comes until the server closes the connection; fails when it does
  // not within the timeout.
  std::string receiveUntilClosed() {
    std::string text;
    for (;;) {
      if (!readable()) {
        ADD_FAILURE() << "the server did not close the connection";
        return text;
      }
      char buffer[65536];
      const ssize_t count = ::recv(fd_, buffer, sizeof buffer, 0);
      if (count <= 0) return text;  // end of stream, or reset
      text.append(buffer, static_cast<std::size_t>(count));
    }
  }

 private:
  bool readable() {
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, kReplyTimeoutMs) == 1) return true;
    ADD_FAILURE() << "no reply within the timeout";
    return false;
  }

  int fd_ = -1;
};

}  // namespace vextral::test
