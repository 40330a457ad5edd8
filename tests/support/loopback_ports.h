#pragma once

// Loopback ports for servers in tests that must be told their port, and the
// clients that connect to them.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

namespace vextral::test {

// 127.0.0.1 at the port.
inline sockaddr_in loopbackAddress(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// A client socket connected to the loopback port, or -1. receiveBuffer > 0
// shrinks its receive buffer first (before the connection, which settles
// the window), for a client that does not read.
inline int connectLoopback(std::uint16_t port, int receiveBuffer = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  const sockaddr_in address = loopbackAddress(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A loopback port nobody listens on now, for programs that take no port 0
// (rigctld, and the window test that must name its port up front). It lies
// below the kernel's ephemeral range, so no client's outgoing connection can
// take it between this look and the server's bind.
inline int freeLoopbackPort() {
  constexpr int kFirst = 20000;
  constexpr int kCount = 12000;  // up to 31999, below the ephemeral ports
  std::random_device seed;
  std::mt19937 pick(seed());
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int port = kFirst + static_cast<int>(pick() % kCount);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    const sockaddr_in address = loopbackAddress(static_cast<std::uint16_t>(port));
    const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    if (free) return port;
  }
  throw std::runtime_error("no free port");
}

// Whether a socket listens on the loopback port, from the kernel's table of
// TCP sockets: looking does not connect, so the server sees no extra client
// that comes and goes (rigctld may still be busy with one when the real
// client arrives).
inline bool listensOn(int port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    const auto colon = local.find(':');
    if (colon == std::string::npos || state != "0A") continue;  // 0A: LISTEN
    const std::string host = local.substr(0, colon);
    const bool loopbackOrAny = host == "0100007F" || host == "00000000";
    if (loopbackOrAny && std::stoi(local.substr(colon + 1), nullptr, 16) == port) return true;
  }
  return false;
}

}  // namespace vextral::test
