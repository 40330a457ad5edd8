#pragma once

#include "ui/key_source.h"

namespace vextral {

// Passes keys through until a termination signal noted by
// signals::catchTermination() has arrived, then ends the program through its
// normal end with status 128 + the signal's number, so that a headless run
// still writes its final screen; a wait for keys ends at once. The settings
// are not saved.
class TerminationWatch final : public KeySource {
 public:
  explicit TerminationWatch(KeySource& keys) : keys_(keys) {}

  std::optional<KeyCode> poll() override;
  bool keyWaiting() override;
  void prepareWait(WaitSet& wait) override;
  void handleWake(const WaitSet& wait) override { keys_.handleWake(wait); }
  void discardPending() override { keys_.discardPending(); }
  bool isRedirected() const override { return keys_.isRedirected(); }

 private:
  KeySource& keys_;
};

}  // namespace vextral
