#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <thread>
#include <vector>

#include "remote/endpoint.h"
#include "support/recording_rig_panel.h"

namespace vextral::test {

// A transport served by its own poll loop in a thread, the way the program
// serves it: the sets parked in a turn are carried out on panel after it.
// Runs from construction until destruction; idleTimeoutMs bounds a wait with
// nothing to do (-1: only the transport's descriptors or the end wake it).
class TransportLoop {
 public:
  TransportLoop(Transport& transport, RecordingRigPanel& panel, int idleTimeoutMs = -1)
      : transport_(transport), panel_(panel), idleTimeoutMs_(idleTimeoutMs) {
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this] { run(); });
  }
  ~TransportLoop() {
    const std::uint64_t one = 1;
    EXPECT_EQ(::write(wake_, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    thread_.join();
    ::close(wake_);
  }
  TransportLoop(const TransportLoop&) = delete;
  TransportLoop& operator=(const TransportLoop&) = delete;

 private:
  void run() {
    std::vector<pollfd> fds;
    for (;;) {
      fds.clear();
      fds.push_back({wake_, POLLIN, 0});
      transport_.pollFds(fds);
      if (::poll(fds.data(), fds.size(), transport_.hasWork() ? 0 : idleTimeoutMs_) < 0 && errno != EINTR) return;
      if (fds[0].revents != 0) return;
      transport_.onReady(fds);
      panel_.carryOutParked(transport_);
    }
  }

  Transport& transport_;
  RecordingRigPanel& panel_;
  int idleTimeoutMs_;
  int wake_ = -1;
  std::thread thread_;
};

}  // namespace vextral::test
