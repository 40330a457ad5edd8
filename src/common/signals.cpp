#include "common/signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace vextral::signals {
namespace {

constexpr std::array<int, 3> kTermination{SIGTERM, SIGHUP, SIGINT};

// Every signal whose default action ends the process.
constexpr std::array<int, 19> kDeadly{SIGTERM, SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1,
                                      SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS, SIGTRAP,
                                      SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT};

// Raised by the instruction that faults: blocking them would not hold them
// back, the kernel would end the process at once.
constexpr std::array<int, 6> kSynchronous{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

bool isTermination(int signal) { return std::find(kTermination.begin(), kTermination.end(), signal) != kTermination.end(); }

// What the handler uses is prepared beforehand: it only calls write(),
// tcsetattr(), sigaction() and raise().
struct Restore {
  int fd = -1;
  termios saved{};
  std::array<char, 1024> sequence{};
  std::size_t length = 0;
};

// Two, so that a new one is prepared while the old one stays armed: a
// signal at any moment finds a complete one.
std::array<Restore, 2> gRestores;
std::atomic<const Restore*> gArmed{nullptr};
std::atomic<bool> gNoting{false};
volatile std::sig_atomic_t gCaught = 0;
std::atomic<bool> gContinued{false};
struct sigaction gContinuePrevious {};
bool gContinueTaken = false;
int gWakeRead = -1;
int gWakeWrite = -1;
std::array<struct sigaction, NSIG> gPrevious{};
std::array<bool, NSIG> gTaken{};

void restoreNow() {
  const Restore* restore = gArmed.exchange(nullptr);
  if (restore == nullptr) return;
  std::size_t done = 0;
  while (done < restore->length) {
    const ssize_t n = ::write(restore->fd, restore->sequence.data() + done, restore->length - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::tcsetattr(restore->fd, TCSANOW, &restore->saved);
}

extern "C" void onSignal(int signal) {
  if (gNoting && isTermination(signal)) {
    const int savedErrno = errno;
    gCaught = signal;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(gWakeWrite, &byte, 1);
    errno = savedErrno;
    return;
  }
  restoreNow();
  ::sigaction(signal, &gPrevious[static_cast<std::size_t>(signal)], nullptr);
  // Held back until the handler returns, then taken with the previous
  // action; a fault of an instruction would come again anyway.
  ::raise(signal);
}

extern "C" void onContinue(int) { gContinued = true; }

// Every signal but the synchronous ones.
sigset_t asynchronous() {
  sigset_t all;
  sigfillset(&all);
  for (const int crash : kSynchronous) sigdelset(&all, crash);
  return all;
}

bool isIgnored(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

void take(int signal) {
  const auto index = static_cast<std::size_t>(signal);
  if (gTaken[index]) return;
  struct sigaction action {};
  action.sa_handler = onSignal;
  action.sa_flags = 0;  // no SA_RESTART: a wait for input returns at once
  sigemptyset(&action.sa_mask);
  for (int deadly : kDeadly) sigaddset(&action.sa_mask, deadly);
  if (::sigaction(signal, nullptr, &gPrevious[index]) != 0 || isIgnored(gPrevious[index])) return;
  gTaken[index] = ::sigaction(signal, &action, nullptr) == 0;
}

void giveBack(int signal) {
  const auto index = static_cast<std::size_t>(signal);
  if (gTaken[index]) ::sigaction(signal, &gPrevious[index], nullptr);
  gTaken[index] = false;
}

}  // namespace

void catchTermination() {
  if (gNoting) return;
  if (gWakeRead < 0) {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
      gWakeRead = fds[0];
      gWakeWrite = fds[1];
    }
  }
  gNoting = true;
  for (int signal : kTermination) take(signal);
}

int caughtTermination() { return gCaught; }

int terminationFd() { return gWakeRead; }

int takeCaught() {
  if (gWakeRead < 0) return 0;
  char byte = 0;
  for (;;) {
    const ssize_t n = ::read(gWakeRead, &byte, 1);
    if (n == 1) return static_cast<unsigned char>(byte);
    if (n < 0 && errno == EINTR) continue;
    return 0;
  }
}

void armRestore(int fd, const termios& saved, std::string_view sequence) {
  Restore& next = gArmed.load() == &gRestores[0] ? gRestores[1] : gRestores[0];
  next.fd = fd;
  next.saved = saved;
  next.length = std::min(sequence.size(), next.sequence.size());
  std::copy_n(sequence.begin(), next.length, next.sequence.begin());
  gArmed = &next;
  for (int signal : kDeadly) take(signal);
  [[maybe_unused]] static const bool atExitRegistered = std::atexit(restoreNow) == 0;
}

void disarmRestore() {
  gArmed = nullptr;
  for (int signal : kDeadly) {
    if (!(gNoting && isTermination(signal))) giveBack(signal);
  }
}

void catchContinue() {
  if (gContinueTaken) return;
  struct sigaction action {};
  action.sa_handler = onContinue;
  action.sa_flags = 0;  // a wait for input returns at once
  sigemptyset(&action.sa_mask);
  gContinued = false;
  gContinueTaken = ::sigaction(SIGCONT, &action, &gContinuePrevious) == 0;
}

void giveBackContinue() {
  if (gContinueTaken) ::sigaction(SIGCONT, &gContinuePrevious, nullptr);
  gContinueTaken = false;
  gContinued = false;
}

bool takeContinued() { return gContinued.exchange(false); }

Blocked::Blocked(const sigset_t& set) { pthread_sigmask(SIG_BLOCK, &set, &previous_); }

Blocked::~Blocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

Deferred::Deferred() : blocked_(asynchronous()) {}

Ignored::Ignored(int signal) : signal_(signal) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(signal_, &ignore, &previous_);
}

Ignored::~Ignored() { sigaction(signal_, &previous_, nullptr); }

}  // namespace vextral::signals
