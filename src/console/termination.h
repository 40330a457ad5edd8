#pragma once

#include "ui/key_source.h"

namespace vextral {

// SIGTERM, SIGHUP and SIGINT, when no terminal or window takes care of them:
// the program ends at its next look at the keyboard (at once when it waits
// for one, as the signal ends the wait), through its normal end, so that a headless run still writes its
// final screen. The settings are not saved.
void catchTerminationSignals();

// Passes keys through until a termination signal has arrived, then ends the
// program with status 128 + the signal's number.
class TerminationWatch final : public KeySource {
 public:
  explicit TerminationWatch(KeySource& keys) : keys_(keys) {}

  std::optional<KeyCode> poll() override;
  bool keyWaiting() override;
  void prepareWait(WaitSet& wait) override { keys_.prepareWait(wait); }
  void handleWake(const WaitSet& wait) override { keys_.handleWake(wait); }
  void discardPending() override { keys_.discardPending(); }
  bool isRedirected() const override { return keys_.isRedirected(); }

 private:
  KeySource& keys_;
};

}  // namespace vextral
