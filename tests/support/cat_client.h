#pragma once

// A program on the CAT pseudo-terminal, as a serial CAT program uses a port:
// opened by its path, set raw at a baud rate, commands written, answers read
// up to their ";".

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace vextral::test {

class CatClient {
 public:
  explicit CatClient(const std::filesystem::path& path, speed_t baud = B9600) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    termios modes{};
    if (::tcgetattr(fd_, &modes) == 0) {
      ::cfmakeraw(&modes);
      ::cfsetspeed(&modes, baud);
      ::tcsetattr(fd_, TCSANOW, &modes);
    }
  }
  ~CatClient() { close(); }
  CatClient(const CatClient&) = delete;
  CatClient& operator=(const CatClient&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      pollfd ready{fd_, POLLOUT, 0};
      if (::poll(&ready, 1, 2000) <= 0) return false;
      const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
      if (written <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
  }

  // What comes until `answers` replies (each ending in ";") are in, or until
  // nothing more comes within `quiet`.
  std::string receive(std::size_t answers, std::chrono::milliseconds quiet = std::chrono::milliseconds(3000)) {
    std::string text;
    while (static_cast<std::size_t>(std::count(text.begin(), text.end(), ';')) < answers) {
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, static_cast<int>(quiet.count())) <= 0) break;
      char buffer[512];
      const ssize_t count = ::read(fd_, buffer, sizeof buffer);
      if (count <= 0) break;
      text.append(buffer, static_cast<std::size_t>(count));
    }
    return text;
  }

 private:
  int fd_ = -1;
};

}  // namespace vextral::test
