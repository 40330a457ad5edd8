#include "common/signals.h"

#include <pthread.h>

#include <initializer_list>

namespace vextral::signals {

Deferred::Deferred() {
  sigset_t all;
  sigfillset(&all);
  for (const int crash : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&all, crash);
  pthread_sigmask(SIG_BLOCK, &all, &previous_);
}

Deferred::~Deferred() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

Ignored::Ignored(int signal) : signal_(signal) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(signal_, &ignore, &previous_);
}

Ignored::~Ignored() { sigaction(signal_, &previous_, nullptr); }

}  // namespace vextral::signals
