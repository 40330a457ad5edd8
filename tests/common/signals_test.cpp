#include "common/signals.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>

namespace vextral::signals {
namespace {

volatile std::sig_atomic_t delivered = 0;

extern "C" void noteDelivery(int signal) { delivered = signal; }

bool isBlocked(int signal) {
  sigset_t current;
  sigemptyset(&current);
  pthread_sigmask(SIG_SETMASK, nullptr, &current);
  return sigismember(&current, signal) == 1;
}

// A handler for the test's signal, put back as it was afterwards.
class CaughtSignal {
 public:
  explicit CaughtSignal(int signal) : signal_(signal) {
    struct sigaction action {};
    action.sa_handler = noteDelivery;
    sigemptyset(&action.sa_mask);
    sigaction(signal_, &action, &previous_);
    delivered = 0;
  }
  ~CaughtSignal() { sigaction(signal_, &previous_, nullptr); }
  CaughtSignal(const CaughtSignal&) = delete;
  CaughtSignal& operator=(const CaughtSignal&) = delete;

 private:
  int signal_;
  struct sigaction previous_ {};
};

TEST(Deferred, HoldsASignalBackUntilItEnds) {
  const CaughtSignal caught(SIGUSR1);
  {
    const Deferred deferred;
    ASSERT_EQ(raise(SIGUSR1), 0);
    EXPECT_EQ(delivered, 0) << "delivered while deferred";
  }
  EXPECT_EQ(delivered, SIGUSR1) << "not delivered when the deferral ended";
}

TEST(Deferred, PutsBackTheMaskItFound) {
  sigset_t usr2;
  sigemptyset(&usr2);
  sigaddset(&usr2, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &usr2, nullptr);
  { const Deferred deferred; }
  EXPECT_TRUE(isBlocked(SIGUSR2)) << "a signal blocked before stays blocked";
  EXPECT_FALSE(isBlocked(SIGTERM));
  pthread_sigmask(SIG_UNBLOCK, &usr2, nullptr);
}

struct SignalCase {
  int signal;
  const char* name;
  bool deferred;
};

std::ostream& operator<<(std::ostream& out, const SignalCase& c) { return out << c.name; }

class DeferredSignals : public ::testing::TestWithParam<SignalCase> {};

TEST_P(DeferredSignals, BlocksTheAsynchronousOnesOnly) {
  const Deferred deferred;
  EXPECT_EQ(isBlocked(GetParam().signal), GetParam().deferred);
}

INSTANTIATE_TEST_SUITE_P(
    Each, DeferredSignals,
    ::testing::Values(SignalCase{SIGTERM, "Term", true}, SignalCase{SIGINT, "Int", true},
                      SignalCase{SIGHUP, "Hup", true}, SignalCase{SIGQUIT, "Quit", true},
                      SignalCase{SIGPIPE, "Pipe", true}, SignalCase{SIGALRM, "Alrm", true},
                      SignalCase{SIGUSR1, "Usr1", true}, SignalCase{SIGXCPU, "Xcpu", true},
                      SignalCase{SIGSEGV, "Segv", false}, SignalCase{SIGBUS, "Bus", false},
                      SignalCase{SIGFPE, "Fpe", false}, SignalCase{SIGILL, "Ill", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Ignored, DropsTheSignalAndPutsBackTheAction) {
  const CaughtSignal caught(SIGUSR1);
  {
    const Ignored ignored(SIGUSR1);
    ASSERT_EQ(raise(SIGUSR1), 0);
  }
  EXPECT_EQ(delivered, 0) << "the signal reached the handler while ignored";
  struct sigaction current {};
  ASSERT_EQ(sigaction(SIGUSR1, nullptr, &current), 0);
  EXPECT_EQ(current.sa_handler, noteDelivery);
  ASSERT_EQ(raise(SIGUSR1), 0);
  EXPECT_EQ(delivered, SIGUSR1);
}

TEST(Ignored, DiscardsWhatArrivesWhileDeferred) {
  // A file-size signal raised inside a deferred save must not be delivered
  // when the deferral ends.
  const CaughtSignal caught(SIGUSR1);
  {
    const Ignored ignored(SIGUSR1);
    const Deferred deferred;
    ASSERT_EQ(raise(SIGUSR1), 0);
  }
  EXPECT_EQ(delivered, 0);
}

}  // namespace
}  // namespace vextral::signals
