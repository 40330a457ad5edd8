#pragma once

#include "ui/key_source.h"

namespace vextral {

// SIGTERM, SIGHUP and SIGINT, when no terminal or window takes care of them:
// the program ends at its next look at the keyboard (within a fraction of a
// second), through its normal end, so that a headless run still writes its
// final screen. The settings are not saved.
void catchTerminationSignals();

// Passes keys through until a termination signal has arrived, then ends the
// program with status 128 + the signal's number.
class TerminationWatch final : public KeySource {
 public:
  explicit TerminationWatch(KeySource& keys) : keys_(keys) {}

  std::optional<KeyCode> poll() override;
  bool waitForKey(std::chrono::milliseconds timeout) override;
  void discardPending() override { keys_.discardPending(); }
  bool isRedirected() const override { return keys_.isRedirected(); }

 private:
  KeySource& keys_;
};

}  // namespace vextral
