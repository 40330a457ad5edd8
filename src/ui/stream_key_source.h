#pragma once

#include <cstddef>
#include <deque>
#include <optional>

#include "ui/key_source.h"

namespace vextral {

// Keys from a redirected standard input (a file or a pipe): each byte is one
// key's character, and a byte 0 with the byte after it is one extended key.
// Bytes are read as they become available, so a poll never blocks, and the
// wait sleeps on the descriptor; once the input has ended and every key has been taken, a poll raises "Input past
// end of file". The descriptor is not closed here.
class StreamKeySource final : public KeySource {
 public:
  explicit StreamKeySource(int fd);

  std::optional<KeyCode> poll() override;
  bool keyWaiting() override { return keyReady() || ended_; }
  void prepareWait(WaitSet& wait) override;
  void handleWake(const WaitSet& wait) override;
  // Keeps every byte: a redirected input is a script rather than keys an
  // operator typed too early, and what would be dropped would depend on how
  // far the pipe had been read.
  void discardPending() override {}
  bool isRedirected() const override { return true; }

 private:
  // Reads what is available without waiting; readable when the one wait
  // has just found the descriptor ready, which needs no second look.
  void fill(bool readable);
  bool keyReady() const;

  int fd_;
  std::optional<std::size_t> slot_;
  std::deque<char> bytes_;
  bool ended_ = false;
};

}  // namespace vextral
