#pragma once

#include <chrono>

#include "common/event_wait.h"
#include "ui/key_source.h"

namespace vextral::test {

// Sleeps in the one wait, on this key source alone, until a key is waiting
// or the timeout passes; true when poll() would now return a key or throw.
inline bool waitForKey(KeySource& keys, std::chrono::milliseconds timeout) {
  const auto deadline = WaitSet::Clock::now() + timeout;
  EventWait wait;
  while (!wait.waitOnce(keys, deadline)) {
    if (WaitSet::Clock::now() >= deadline) return false;
  }
  return true;
}

}  // namespace vextral::test
