#pragma once

#include <unistd.h>

#include <stdexcept>
#include <string_view>

namespace vextral::test {

// A pipe for a test to feed a reader through, both ends closed with it.
struct Pipe {
  Pipe() {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("no pipe");
    readEnd = fds[0];
    writeEnd = fds[1];
  }
  ~Pipe() {
    ::close(readEnd);
    closeWriter();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  // All of bytes, at once: they fit the pipe's buffer.
  void send(std::string_view bytes) const {
    if (::write(writeEnd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("short write to the pipe");
    }
  }
  // The end of the input, as the reader sees it.
  void closeWriter() {
    if (writeEnd >= 0) ::close(writeEnd);
    writeEnd = -1;
  }

  int readEnd = -1;
  int writeEnd = -1;
};

}  // namespace vextral::test
