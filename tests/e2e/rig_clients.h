#pragma once

// Hamlib's own clients run against the program, and loopback ports for them.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e/run_program.h"
#include "support/temp_dir.h"

namespace vextral::test {

// Only stops a client that hangs; an answered command takes milliseconds.
inline constexpr auto kClientLimit = std::chrono::seconds(20);

// One run of Hamlib's rigctl against host:port with the given commands.
inline ProgramRun rigctl(const std::string& address, const std::vector<std::string>& commands, const TempDir& dir) {
  std::vector<std::string> arguments = {"/usr/bin/rigctl", "-m", "2", "-r", address};
  arguments.insert(arguments.end(), commands.begin(), commands.end());
  return runProgram(arguments, dir.path(), "", {}, kClientLimit);
}

// rigctl says so, on either stream, when a command was refused or left
// unanswered; it still ends with status 0.
inline bool rigctlReportsAnError(const ProgramRun& run) {
  for (const std::string* text : {&run.out, &run.err}) {
    if (text->find("error") != std::string::npos || text->find("timed out") != std::string::npos) return true;
  }
  return false;
}

inline void expectAnswered(const ProgramRun& run, const std::string& what) {
  EXPECT_FALSE(run.timedOut) << what << ": rigctl hung";
  EXPECT_EQ(run.status, 0) << what << ": " << run.out << run.err;
  EXPECT_FALSE(rigctlReportsAnError(run)) << what << ": " << run.out << run.err;
}

// A loopback port nobody listens on now, for rigctld (which takes no port 0).
inline int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("no free port");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

inline bool acceptsConnections(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

}  // namespace vextral::test
