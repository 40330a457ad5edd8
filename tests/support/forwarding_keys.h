#pragma once

#include <optional>

#include "common/event_wait.h"
#include "ui/key_source.h"

namespace vextral::test {

// Passes every call on to another key source: the base of a test's key
// source that watches or changes one or two of the calls and overrides only
// those, calling the base for the keys themselves.
class ForwardingKeys : public KeySource {
 public:
  explicit ForwardingKeys(KeySource& keys) : keys_(keys) {}

  std::optional<KeyCode> poll() override { return keys_.poll(); }
  bool keyWaiting() override { return keys_.keyWaiting(); }
  void prepareWait(WaitSet& wait) override { keys_.prepareWait(wait); }
  void handleWake(const WaitSet& wait) override { keys_.handleWake(wait); }
  void discardPending() override { keys_.discardPending(); }
  bool isRedirected() const override { return keys_.isRedirected(); }

 private:
  KeySource& keys_;
};

}  // namespace vextral::test
