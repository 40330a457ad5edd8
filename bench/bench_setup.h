#pragma once

#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/temp_dir.h"
#include "ui/terminal/terminal.h"

// What the benchmarks that run on a pseudo-terminal share: its size and
// type, a complete write, and a settings directory. They time raw pty ends
// (the program as the pty's child, or the terminal read from a second
// thread), which tests/support/pseudo_terminal.h, reading back in step
// through a marker, does not offer.
namespace vextral::bench {

using Clock = std::chrono::steady_clock;

// The terminal the program is measured on: its 80 x 30 grid and the port
// status row below it, as xterm describes itself.
constexpr unsigned short kTerminalRows = 31;
constexpr unsigned short kTerminalColumns = 80;
constexpr const char* kTerminalType = "xterm-256color";

inline winsize terminalSize() { return winsize{kTerminalRows, kTerminalColumns, 0, 0}; }

// The program's terminal on a pseudo-terminal's slave side, leaving the
// signals alone.
inline TerminalOptions terminalOn(int slave) {
  TerminalOptions options;
  options.inputFd = slave;
  options.outputFd = slave;
  options.type = kTerminalType;
  options.restoreOnSignals = false;
  return options;
}

inline void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("cannot write to the terminal");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// A fresh directory holding a settings file, so that the program starts
// straight on its main screen; removed with the object.
class SettingsDirectory {
 public:
  SettingsDirectory() { directory_.write("vextral.dat", "10,9,100,6,888\r\n"); }

  const std::filesystem::path& path() const { return directory_.path(); }

 private:
  test::TempDir directory_;
};

}  // namespace vextral::bench
