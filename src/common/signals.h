#pragma once

#include <signal.h>

namespace vextral::signals {

// Holds back every asynchronous signal (termination, hang-up, interrupt, the
// user's and the timer's) for its lifetime, so that a step that must not be
// cut in half (a save that renames a temporary file into place) ends first.
// Signals that arrive meanwhile are delivered when it ends. The synchronous
// crash signals stay open: blocking them would not stop them, only make the
// kernel kill the process at once.
class Deferred {
 public:
  Deferred();
  ~Deferred();
  Deferred(const Deferred&) = delete;
  Deferred& operator=(const Deferred&) = delete;

 private:
  sigset_t previous_;
};

// Ignores one signal for its lifetime and then puts its action back: SIGXFSZ
// during a save, so that a file-size limit fails the write (EFBIG) instead of
// ending the program. Construct it before a Deferred that spans the same
// writes, so that the held-back signal is dropped, not delivered, at the end.
class Ignored {
 public:
  explicit Ignored(int signal);
  ~Ignored();
  Ignored(const Ignored&) = delete;
  Ignored& operator=(const Ignored&) = delete;

 private:
  int signal_;
  struct sigaction previous_ {};
};

}  // namespace vextral::signals
