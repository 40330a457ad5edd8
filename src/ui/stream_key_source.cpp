#include "ui/stream_key_source.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vextral {

namespace {

constexpr std::size_t kChunk = 4096;

}  // namespace

StreamKeySource::StreamKeySource(int fd) : fd_(fd) {}

void StreamKeySource::fill(bool readable) {
  if (ended_) return;
  pollfd request{fd_, POLLIN, 0};
  if (!readable && ::poll(&request, 1, 0) <= 0) return;  // nothing yet, or interrupted: try again later
  char chunk[kChunk];
  const ssize_t got = ::read(fd_, chunk, sizeof chunk);
  if (got > 0) {
    bytes_.insert(bytes_.end(), chunk, chunk + got);
    return;
  }
  if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
  // End of input, or an input that can no longer be read: no key will come.
  ended_ = true;
}

bool StreamKeySource::keyReady() const {
  if (bytes_.empty()) return false;
  // An extended key needs its scan code; at the very end a lone 0 is a key
  // of its own rather than lost.
  return bytes_.front() != '\0' || bytes_.size() >= 2 || ended_;
}

std::optional<KeyCode> StreamKeySource::poll() {
  if (!keyReady()) fill(false);
  if (!keyReady()) {
    if (ended_) throw ProgramError("Input past end of file");
    return std::nullopt;
  }
  const std::size_t length = bytes_.front() == '\0' ? std::min<std::size_t>(2, bytes_.size()) : 1;
  KeyCode key(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(length));
  bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(length));
  return key;
}

void StreamKeySource::prepareWait(WaitSet& wait) {
  slot_.reset();
  if (!ended_) slot_ = wait.watch(fd_, POLLIN);
}

void StreamKeySource::handleWake(const WaitSet& wait) {
  if (slot_ && wait.found(*slot_) != 0) fill(true);
  slot_.reset();
}

}  // namespace vextral
