#pragma once

#include <signal.h>
#include <termios.h>

#include <string_view>

// The program's one policy for asynchronous signals.
//
// Termination (SIGTERM, SIGHUP, SIGINT) is either noted, for a run that
// ends through its normal end (catchTermination), or deadly. Every deadly
// signal, the crash signals included, first gives the terminal back as
// armRestore prepared it, then ends the process with the action the signal
// had before (its default action). A signal that was ignored when the
// program started stays ignored: under nohup SIGHUP, in the background
// SIGINT.
namespace vextral::signals {

// From now on SIGTERM, SIGHUP and SIGINT are noted instead of ending the
// process. Calling it again does nothing.
void catchTermination();
// 0, or the termination signal that has arrived.
int caughtTermination();
// The oldest noted termination signal not taken yet, or 0: for a run that
// goes on after some of them (a service's SIGHUP). Each one is taken once,
// in the order they came; once all are taken terminationFd() is no longer
// readable. caughtTermination() still says the last one.
int takeCaught();
// Readable once a termination signal has arrived (non-blocking, close on
// exec), for a poll() that waits for keys as well; -1 before
// catchTermination(), which poll() skips.
int terminationFd();

// What a deadly signal, or an exit() that skips the owner's clean-up,
// restores before the process ends: the terminal modes on fd and the bytes
// of sequence written to it. Called again, it replaces what was armed.
void armRestore(int fd, const termios& saved, std::string_view sequence);
// Nothing to restore any more; the deadly signals get back the actions they
// had before armRestore.
void disarmRestore();

// From now on a SIGCONT is noted: the process goes on after a stop (which no
// handler sees), and the shell had the terminal meanwhile, with modes and a
// screen of its own. Until giveBackContinue.
void catchContinue();
void giveBackContinue();
// True, once, when a SIGCONT has arrived since the last call.
bool takeContinued();

// Blocks the signals of a set on this thread for its lifetime, then puts the
// mask back as it was; signals that arrived meanwhile are delivered then.
class Blocked {
 public:
  explicit Blocked(const sigset_t& set);
  ~Blocked();
  Blocked(const Blocked&) = delete;
  Blocked& operator=(const Blocked&) = delete;

  // The mask as it was before, for a wait that lets them in (ppoll).
  const sigset_t& previous() const { return previous_; }

 private:
  sigset_t previous_;
};

// Holds back every asynchronous signal (termination, hang-up, interrupt, the
// user's and the timer's) for its lifetime, so that a step that must not be
// cut in half (a save that renames a temporary file into place) ends first.
// Signals that arrive meanwhile are delivered when it ends. The synchronous
// crash signals stay open: blocking them would not stop them, only make the
// kernel kill the process at once.
class Deferred {
 public:
  Deferred();

 private:
  Blocked blocked_;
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
