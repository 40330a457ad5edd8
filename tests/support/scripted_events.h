#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <utility>

#include "common/event_wait.h"

namespace vextral::test {

// Another source in the program's one wait, following a script: each step
// is an event (a client's command, say) that is there at once and is handled
// at the next wake, one step a wake. With no step left it asks for nothing,
// so the wait sleeps on the other sources alone.
class ScriptedEventSource final : public EventSource {
 public:
  ScriptedEventSource& then(std::function<void()> step) {
    steps_.push_back(std::move(step));
    return *this;
  }

  void prepareWait(WaitSet& wait) override {
    ++prepares;
    if (!steps_.empty()) wait.wakeBy(WaitSet::Clock::now());
  }

  void handleWake(const WaitSet&) override {
    ++wakes;
    if (steps_.empty()) return;
    auto step = std::move(steps_.front());
    steps_.pop_front();
    ++handled;
    step();
  }

  std::size_t stepsLeft() const { return steps_.size(); }

  std::size_t prepares = 0;
  std::size_t wakes = 0;
  std::size_t handled = 0;

 private:
  std::deque<std::function<void()>> steps_;
};

}  // namespace vextral::test
