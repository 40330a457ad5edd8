/*
 * Checks how signals are held back, ignored, noted, and answered by giving the terminal back. The
 * Deferred and Ignored tests run in the test process and undo their changes. The policy tests run
 * their bodies in forked children, where catchTermination and armRestore can change the actions
 * freely; the parent judges the wait status. Where output matters, the child writes to a pseudo
 * terminal or pipe that the parent still holds, so it can be examined after the child has ended.
 */
#include "common/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <ostream>
#include <string>

#include "support/pseudo_terminal.h"

namespace vextral::signals {
namespace {

// The number of the last signal handled, or 0. A handler may write this type while ordinary code
// reads it, and volatile makes each check read it afresh.
volatile std::sig_atomic_t delivered = 0;

extern "C" void noteDelivery(int signal) { delivered = signal; }

// With no new set given, pthread_sigmask changes nothing and only reports the calling thread's
// mask.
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
    // Cleared so that a signal from an earlier test is not taken for this one's.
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
    // Declared inside the scope of caught, so a pending SIGUSR1 arrives while the test's handler
    // is still in place. Under the default action it would end the whole test run.
    const Deferred deferred;
    // raise succeeds for a blocked signal too; the signal just stays pending.
    ASSERT_EQ(raise(SIGUSR1), 0);
    EXPECT_EQ(delivered, 0) << "delivered while deferred";
  }
  EXPECT_EQ(delivered, SIGUSR1) << "not delivered when the deferral ended";
}

// SIGUSR2 is blocked beforehand and SIGTERM is not, so an end that simply unblocked everything, or
// left everything blocked, would fail one of the two checks.
TEST(Deferred, PutsBackTheMaskItFound) {
  sigset_t usr2;
  sigemptyset(&usr2);
  sigaddset(&usr2, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &usr2, nullptr);
  { const Deferred deferred; }
  EXPECT_TRUE(isBlocked(SIGUSR2)) << "a signal blocked before stays blocked";
  EXPECT_FALSE(isBlocked(SIGTERM));
  // Undone by hand, as the mask would otherwise carry over into later tests.
  pthread_sigmask(SIG_UNBLOCK, &usr2, nullptr);
}

struct SignalCase {
  int signal;
  const char* name;
  bool deferred;
};

std::ostream& operator<<(std::ostream& out, const SignalCase& c) { return out << c.name; }

class DeferredSignals : public ::testing::TestWithParam<SignalCase> {};

// Fault signals must stay open: a fault that occurs while its signal is blocked ends the process
// on Linux without running a handler.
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
  // A null new action only reads the current one.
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
    // The order of these two matters. Locals end in reverse, so deferred unblocks SIGUSR1 while it
    // is still ignored, and the pending signal is dropped. The other way round, the handler would
    // be back before the signal was let through.
    const Ignored ignored(SIGUSR1);
    const Deferred deferred;
    ASSERT_EQ(raise(SIGUSR1), 0);
  }
  EXPECT_EQ(delivered, 0);
}

// The policies below change the process's own actions: every case runs in
// a child of its own.

using test::PseudoTerminal;

// The child's exit code names the first check that failed (0: all held).
int inChild(const std::function<int()>& body) {
  // Runs body in a copy of the process and returns the raw wait status. The child leaves by _exit,
  // so it neither runs the parent's exit handlers nor goes on with the remaining tests.
  const pid_t child = ::fork();
  if (child == 0) {
    // The sanitizers report a raised fault signal on the way out.
    ::dup2(::open("/dev/null", O_WRONLY), STDERR_FILENO);
    ::_exit(body());
  }
  int status = 0;
  // A child that cannot be started or awaited is recorded as a failure here, since the status 0
  // that is then returned would look like success.
  if (child < 0 || ::waitpid(child, &status, 0) != child) ADD_FAILURE() << "no child";
  return status;
}

// Takes a raw wait status, in which a signal death and an exit code are stored differently.
std::string describe(int status) {
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "exit " + std::to_string(WEXITSTATUS(status));
}

// A timeout of 0 asks for the present state without waiting.
bool readable(int fd) {
  pollfd wanted{fd, POLLIN, 0};
  return ::poll(&wanted, 1, 0) == 1 && (wanted.revents & POLLIN) != 0;
}

// decltype(SIG_DFL) is the handler pointer type, so the result can be compared with SIG_DFL and
// SIG_IGN.
decltype(SIG_DFL) actionOf(int signal) {
  struct sigaction now {};
  ::sigaction(signal, nullptr, &now);
  return now.sa_handler;
}

void ignore(int signal) {
  struct sigaction ignored {};
  ignored.sa_handler = SIG_IGN;
  ::sigaction(signal, &ignored, nullptr);
}

struct NamedSignal {
  const char* name;
  int signal;
};

std::string signalName(const ::testing::TestParamInfo<NamedSignal>& info) { return info.param.name; }

class NotedTermination : public ::testing::TestWithParam<NamedSignal> {};

TEST_P(NotedTermination, IsNotedAndWakesThePollInsteadOfEndingTheProcess) {
  const int signal = GetParam().signal;
  const int status = inChild([signal] {
    catchTermination();
    const int fd = terminationFd();
    if (fd < 0) return 10;
    // The descriptor must not block a reader when it is empty, and must not pass to programs
    // started by exec.
    if ((::fcntl(fd, F_GETFL) & O_NONBLOCK) == 0) return 11;
    if ((::fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0) return 12;
    if (caughtTermination() != 0 || readable(fd)) return 13;
    ::raise(signal);
    if (caughtTermination() != signal) return 14;
    // Still readable after caughtTermination was called, so asking for the signal does not use up
    // the wake-up.
    if (!readable(fd)) return 15;
    return 0;
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status);
}

INSTANTIATE_TEST_SUITE_P(Signals, NotedTermination,
                         ::testing::Values(NamedSignal{"SIGTERM", SIGTERM}, NamedSignal{"SIGHUP", SIGHUP},
                                           NamedSignal{"SIGINT", SIGINT}),
                         signalName);

// A service checkpoints on SIGHUP and goes on, and stops at the SIGTERM that
// follows: each signal is taken once, in order, and the wake-up with it.
TEST(SignalPolicy, NotedSignalsAreTakenOnceEachInTheOrderTheyCame) {
  const int status = inChild([] {
    catchTermination();
    if (takeCaught() != 0) return 10;
    ::raise(SIGHUP);
    ::raise(SIGTERM);
    ::raise(SIGHUP);
    // SIGHUP comes twice with SIGTERM between, so merged or reordered signals would show. The
    // calls run from left to right, as || stops at the first mismatch.
    if (takeCaught() != SIGHUP || takeCaught() != SIGTERM || takeCaught() != SIGHUP) return 11;
    if (takeCaught() != 0) return 12;
    if (readable(terminationFd())) return 13;
    // Taking every signal empties the queue but does not clear what caughtTermination reports.
    if (caughtTermination() != SIGHUP) return 14;
    return 0;
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status);
}

// Under nohup SIGHUP is ignored, in the background SIGINT.
TEST(SignalPolicy, IgnoredSignalsStayIgnoredWhetherNotedOrRestoring) {
  const int status = inChild([] {
    // Set before catchTermination, which has to find the signals already ignored to leave them so.
    ignore(SIGHUP);
    ignore(SIGPIPE);
    catchTermination();
    if (actionOf(SIGHUP) != SIG_IGN) return 10;
    ::raise(SIGHUP);
    if (caughtTermination() != 0) return 11;
    const termios modes{};
    // No terminal is involved: the descriptor is -1, and only the signal actions are looked at.
    armRestore(-1, modes, {});
    if (actionOf(SIGPIPE) != SIG_IGN || actionOf(SIGHUP) != SIG_IGN) return 12;
    ::raise(SIGPIPE);
    disarmRestore();
    if (actionOf(SIGPIPE) != SIG_IGN || actionOf(SIGHUP) != SIG_IGN) return 13;
    return 0;
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status);
}

TEST(SignalPolicy, DisarmingGivesBackTheDefaultsButKeepsNotingTermination) {
  const int status = inChild([] {
    const termios modes{};
    armRestore(-1, modes, {});
    if (actionOf(SIGQUIT) == SIG_DFL || actionOf(SIGTERM) == SIG_DFL) return 10;
    disarmRestore();
    if (actionOf(SIGQUIT) != SIG_DFL || actionOf(SIGTERM) != SIG_DFL) return 11;

    // The second round arms on top of noted termination. Disarming must then put the noting back
    // for SIGTERM, not the default, under which the raise below would kill the child.
    catchTermination();
    armRestore(-1, modes, {});
    disarmRestore();
    if (actionOf(SIGQUIT) != SIG_DFL) return 12;
    ::raise(SIGTERM);
    if (caughtTermination() != SIGTERM) return 13;
    return 0;
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status);
}

// Every signal that ends the process gives the terminal back first.
class DeadlySignal : public ::testing::TestWithParam<NamedSignal> {};

TEST_P(DeadlySignal, RestoresTheTerminalThenEndsTheProcessWithTheSignal) {
  const int signal = GetParam().signal;
  PseudoTerminal pty;
  termios before{};
  // Read before the fork. The settings belong to the terminal and not to a process, so the parent
  // sees both the child's raw mode and its restoring.
  ASSERT_EQ(::tcgetattr(pty.slave(), &before), 0);
  const int status = inChild([&] {
    termios raw = before;
    ::cfmakeraw(&raw);
    if (::tcsetattr(pty.slave(), TCSANOW, &raw) != 0) return 10;
    armRestore(pty.slave(), before, "<given back>");
    ::raise(signal);
    // Reached only if the signal did not end the child; the parent rules out this code by name.
    return 11;
  });
  // The sanitizers take the fault signals over and exit on their own.
  const bool sanitizerTakesIt = signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE;
  if (sanitizerTakesIt && WIFEXITED(status)) {
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(WEXITSTATUS(status), 11);
  } else {
    // The child must die of the signal itself, not exit with a code, so that whoever waits for it
    // sees the true cause.
    ASSERT_TRUE(WIFSIGNALED(status)) << describe(status);
    EXPECT_EQ(WTERMSIG(status), signal);
  }
  termios after{};
  ASSERT_EQ(::tcgetattr(pty.slave(), &after), 0);
  // cfmakeraw clears flags in both fields, among them ECHO and ICANON here and ICRNL in c_iflag,
  // so a terminal left raw would differ.
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(pty.output(), "<given back>");
}

INSTANTIATE_TEST_SUITE_P(
    Signals, DeadlySignal,
    ::testing::Values(NamedSignal{"SIGTERM", SIGTERM}, NamedSignal{"SIGHUP", SIGHUP}, NamedSignal{"SIGINT", SIGINT},
                      NamedSignal{"SIGQUIT", SIGQUIT}, NamedSignal{"SIGPIPE", SIGPIPE},
                      NamedSignal{"SIGALRM", SIGALRM}, NamedSignal{"SIGUSR1", SIGUSR1},
                      NamedSignal{"SIGUSR2", SIGUSR2}, NamedSignal{"SIGXCPU", SIGXCPU},
                      NamedSignal{"SIGXFSZ", SIGXFSZ}, NamedSignal{"SIGSEGV", SIGSEGV},
                      NamedSignal{"SIGBUS", SIGBUS}, NamedSignal{"SIGFPE", SIGFPE}, NamedSignal{"SIGILL", SIGILL},
                      NamedSignal{"SIGABRT", SIGABRT}),
    signalName);

// A signal while the restore is being armed again (the terminal's full
// sequence replacing the first one) finds the old or the new one complete,
// never none: a timer ends each child at a moment of its own in a loop that
// does nothing but arm.
TEST(SignalPolicy, ASignalWhileArmingAgainStillRestores) {
  constexpr int kChildren = 24;
  // Long enough for a torn copy to show, yet small enough for the pipe to hold: the parent reads
  // only after the child has ended.
  const std::string sequence(1000, 'r');
  for (int child = 0; child < kChildren; ++child) {
    int output[2];
    ASSERT_EQ(::pipe(output), 0);
    const int status = inChild([&] {
      const termios modes{};
      // Armed once before the timer starts, so there is a complete sequence to restore from the
      // first moment on.
      armRestore(output[1], modes, sequence);
      // In microseconds: the children are stopped from 200 to 1051 after the start, 37 apart, to
      // hit different points of the arming.
      const itimerval once{{0, 0}, {0, 200 + 37 * child}};
      if (::setitimer(ITIMER_REAL, &once, nullptr) != 0) return 10;
      for (int i = 0; i < 50'000'000; ++i) armRestore(output[1], modes, sequence);
      return 11;
    });
    ::close(output[1]);
    std::string given;
    char buffer[4096];
    // read returns 0 only when every write end is closed, which is why the parent closed its own
    // first.
    for (ssize_t got; (got = ::read(output[0], buffer, sizeof buffer)) > 0;) given.append(buffer, static_cast<std::size_t>(got));
    ::close(output[0]);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) << describe(status);
    ASSERT_EQ(given, sequence) << "child " << child << " ended without restoring";
  }
}

TEST(SignalPolicy, NotedTerminationLeavesTheTerminalAsItIs) {
  PseudoTerminal pty;
  const int status = inChild([&] {
    const termios modes{};
    catchTermination();
    // Armed after catchTermination, and SIGINT must still only be noted: the child lives on to
    // return 0 and nothing is written to the terminal.
    armRestore(pty.slave(), modes, "<given back>");
    ::raise(SIGINT);
    return caughtTermination() == SIGINT ? 0 : 10;
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status);
  EXPECT_EQ(pty.output(), "");
}

}  // namespace
}  // namespace vextral::signals
