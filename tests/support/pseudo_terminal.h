#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vextral::test {

// A pseudo-terminal for a Terminal to run on: the test types on the master
// side and reads there everything sent to the terminal, byte for byte.
class PseudoTerminal {
 public:
  explicit PseudoTerminal(int rows = 31, int columns = 80) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) throw std::runtime_error("no pty");
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave_ < 0) throw std::runtime_error("no pty slave");
    resize(rows, columns);
  }
  ~PseudoTerminal() {
    hangUp();
    ::close(slave_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // The terminal's side, for the Terminal to read and draw on.
  int slave() const { return slave_; }

  void resize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(master_, TIOCSWINSZ, &size);
  }

  // Sends bytes as if typed on the terminal's keyboard.
  void type(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(master_, bytes.data(), bytes.size());
      if (n <= 0) throw std::runtime_error("typing failed");
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // Everything sent to the terminal since the last call. A marker written
  // after it on the same terminal tells when all of it has come through.
  std::string output() {
    static constexpr std::string_view kMarker = "\x1b[?vextral-marker";
    if (::write(slave_, kMarker.data(), kMarker.size()) != static_cast<ssize_t>(kMarker.size())) {
      throw std::runtime_error("marker not written");
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      if (const auto at = pending_.find(kMarker); at != std::string::npos) {
        std::string out = pending_.substr(0, at);
        pending_.erase(0, at + kMarker.size());
        return out;
      }
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("terminal output never came");
      pollfd readable{master_, POLLIN, 0};
      if (::poll(&readable, 1, 100) > 0) {
        char buffer[4096];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) pending_.append(buffer, static_cast<std::size_t>(n));
      }
    }
  }

  // Closes the master side, as a terminal window that is closed does.
  void hangUp() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string pending_;
};

}  // namespace vextral::test
