/*
 * Wraps a key source so that a caught signal surfaces as a ProgramExit thrown from poll();
 * SIGTERM, 15, gives status 143.
 */
#include "console/termination.h"

#include "common/program_error.h"
#include "common/signals.h"

namespace vextral {

namespace {

void endIfSignalled() {
  if (const int signal = signals::caughtTermination(); signal != 0) throw ProgramExit{128 + signal};
}

}  // namespace

std::optional<KeyCode> TerminationWatch::poll() {
  endIfSignalled();
  return keys_.poll();
}

// A signal counts as a waiting key, which leads the caller to poll(), where the exit is thrown.
bool TerminationWatch::keyWaiting() { return signals::caughtTermination() != 0 || keys_.keyWaiting(); }

void TerminationWatch::prepareWait(WaitSet& wait) {
  keys_.prepareWait(wait);
  wait.watch(signals::terminationFd(), POLLIN);
}

}  // namespace vextral
