/*
 * Lets a limited number of lines through per window of at least a second and counts the rest; that
 * count goes out before the next accepted line.
 */
#include "console/client_log.h"

namespace vextral {

void ClientLog::add(const std::string& line, Clock::time_point now) {
  if (now - windowStart_ >= std::chrono::seconds(1)) {
    windowStart_ = now;
    linesInWindow_ = 0;
  }
  if (linesInWindow_ == kLinesPerSecond) {
    ++leftOut_;
    return;
  }
  ++linesInWindow_;
  flush();
  write_(line);
}

void ClientLog::flush() {
  if (leftOut_ == 0) return;
  write_(std::to_string(leftOut_) + (leftOut_ == 1 ? " line" : " lines") + " about clients left out");
  leftOut_ = 0;
}

}  // namespace vextral
