#include "console/termination.h"

#include <csignal>

#include "common/program_error.h"

namespace vextral {

namespace {

volatile std::sig_atomic_t caughtSignal = 0;

extern "C" void noteSignal(int signal) { caughtSignal = signal; }

void endIfSignalled() {
  if (caughtSignal != 0) throw ProgramExit{128 + caughtSignal};
}

}  // namespace

void catchTerminationSignals() {
  struct sigaction action = {};
  action.sa_handler = noteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait for input returns at once
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) sigaction(signal, &action, nullptr);
}

std::optional<KeyCode> TerminationWatch::poll() {
  endIfSignalled();
  return keys_.poll();
}

bool TerminationWatch::keyWaiting() { return caughtSignal != 0 || keys_.keyWaiting(); }

}  // namespace vextral
