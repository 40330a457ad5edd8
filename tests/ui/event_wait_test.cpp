/*
 * Checks the program's one wait: what ends a sleep, which sources are told of it, and what
 * waitOnce() returns. The fixture joins a key source and a second event source, each fed through
 * its own pipe. The key source is passed to each waitOnce() call, while other sources are
 * registered with add(). Data is sent before the wait starts, so the tests run in one thread
 * without races. A true result stands for a key waiting, a false one for any other wake or the
 * deadline.
 */
#include "common/event_wait.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>
#include <optional>
#include <string_view>

#include "support/wait_for_key.h"
#include "common/program_error.h"
#include "support/forwarding_keys.h"
#include "support/pipe.h"
#include "support/scripted_events.h"
#include "ui/stream_key_source.h"

namespace vextral {
namespace {

using test::waitForKey;

using namespace std::chrono_literals;
using Clock = WaitSet::Clock;

// Stops a broken wait from hanging the test; never reached by a sound one.
constexpr auto kHangLimit = 60s;

using test::Pipe;

// A source over a pipe: notes what the wait found on it and reads it.
class PipeSource final : public EventSource {
 public:
  explicit PipeSource(int fd) : fd_(fd) {}
  // The slot names this descriptor's entry in the current wait, and handleWake() looks its result
  // up there. So prepareWait() has to run before each handleWake().
  void prepareWait(WaitSet& wait) override { slot_ = wait.watch(fd_, POLLIN); }
  void handleWake(const WaitSet& wait) override {
    ++wakes;
    found = wait.found(*slot_);
    // A wake meant for another source leaves found at 0. Reading then could block on the empty
    // pipe.
    if ((found & POLLIN) != 0) {
      char buffer[64];
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got > 0) received.append(buffer, static_cast<std::size_t>(got));
    }
    // Called last, so a test can change the wait's sources in the middle of a wake, after this
    // source has finished its own work.
    if (onWake) onWake();
  }

  short found = 0;
  int wakes = 0;
  std::string received;
  std::function<void()> onWake;

 private:
  int fd_;
  std::optional<std::size_t> slot_;
};

// The pipes are declared ahead of the sources built on their read ends, so they are constructed
// first and destroyed last.
class EventWaitTest : public ::testing::Test {
 protected:
  Pipe keyPipe;
  Pipe eventPipe;
  StreamKeySource keys{keyPipe.readEnd};
  PipeSource events{eventPipe.readEnd};
  EventWait wait;

  void SetUp() override { wait.add(events); }
};

TEST_F(EventWaitTest, AnEventOfAnotherSourceEndsTheSleepWithoutAKey) {
  eventPipe.send("F 7050000\n");
  EXPECT_FALSE(wait.waitOnce(keys, Clock::now() + kHangLimit));
  EXPECT_EQ(events.received, "F 7050000\n");
  EXPECT_EQ(events.wakes, 1);
  EXPECT_EQ(keys.poll(), std::nullopt);
}

// Both pipes hold data before the wait starts. The key wins, and since the other source is not
// told, its bytes stay in the pipe and end the next wait.
TEST_F(EventWaitTest, AKeyEndsTheSleepAndAnotherSourcesEventOfTheSameMomentWaitsForTheNext) {
  keyPipe.send("f");
  eventPipe.send("F 7050000\n");
  EXPECT_TRUE(wait.waitOnce(keys, Clock::now() + kHangLimit));
  EXPECT_EQ(events.wakes, 0) << "the key is acted on first";
  EXPECT_EQ(keys.poll(), "f");
  EXPECT_FALSE(wait.waitOnce(keys, Clock::now() + kHangLimit));
  EXPECT_EQ(events.received, "F 7050000\n") << "the event is found again at the next wait";
}

// The script's step asks for a wake at once. The pipe source had nothing to do with it but is told
// all the same, with no events found.
TEST_F(EventWaitTest, AWakeWithoutAKeyIsToldToEverySource) {
  test::ScriptedEventSource script;
  script.then([] {});
  wait.add(script);
  EXPECT_FALSE(wait.waitOnce(keys, Clock::now() + kHangLimit));
  EXPECT_EQ(events.wakes, 1) << "told of the wake that was for the script";
  EXPECT_EQ(events.found, 0) << "nothing came for it";
}

TEST_F(EventWaitTest, AWaitingKeyReturnsAtOnceWithoutAskingTheSources) {
  test::ScriptedEventSource script;
  wait.add(script);
  keyPipe.send("ab");
  ASSERT_TRUE(wait.waitOnce(keys, Clock::now() + kHangLimit));
  EXPECT_EQ(keys.poll(), "a");
  // The first poll() took "a" alone, so "b" still waits. With no deadline, a wait that missed it
  // would sleep forever.
  EXPECT_TRUE(wait.waitOnce(keys)) << "without a deadline too: the key already read is waiting";
  EXPECT_EQ(script.prepares, 1u) << "only the first wait looked at the sources";
}

TEST_F(EventWaitTest, ADeadlineEndsAnIdleSleep) {
  // The deadline has already passed when the wait begins, and the sources are still told of one
  // wake.
  EXPECT_FALSE(wait.waitOnce(keys, Clock::now()));
  EXPECT_EQ(events.wakes, 1);
  EXPECT_EQ(events.found, 0);
}

TEST_F(EventWaitTest, ASourcesOwnWakeTimeEndsTheSleep) {
  test::ScriptedEventSource script;
  bool ran = false;
  script.then([&] { ran = true; });
  wait.add(script);
  EXPECT_FALSE(wait.waitOnce(keys)) << "no deadline of the caller's: the script's event ends the sleep";
  EXPECT_TRUE(ran);
}

TEST_F(EventWaitTest, ARemovedSourceIsNoLongerWaitedOnNorTold) {
  test::ScriptedEventSource script;
  wait.add(script);
  wait.remove(script);
  // The removed script can no longer end the sleep, so the pipe does.
  eventPipe.send("x");
  EXPECT_FALSE(wait.waitOnce(keys, Clock::now() + kHangLimit));
  EXPECT_EQ(script.prepares, 0u);
  EXPECT_EQ(script.wakes, 0u);
}

// The pipe source was added first, in SetUp(), and removes the later one from within its own
// handleWake(). The later source had already been asked, hence one prepare, but must not be called
// once removed.
TEST_F(EventWaitTest, ASourceRemovedWhileAnotherHandlesItsEventIsNotToldOfThatWake) {
  test::ScriptedEventSource later;
  wait.add(later);
  events.onWake = [&] { wait.remove(later); };
  eventPipe.send("x");
  EXPECT_FALSE(wait.waitOnce(keys, Clock::now() + kHangLimit));
  EXPECT_EQ(later.prepares, 1u);
  EXPECT_EQ(later.wakes, 0u);
}

// An ended input counts as a key waiting, so that the caller goes on to poll() and gets the error
// there.
TEST_F(EventWaitTest, EndOfTheKeyInputEndsTheSleep) {
  keyPipe.closeWriter();
  EXPECT_TRUE(wait.waitOnce(keys, Clock::now() + kHangLimit));
  EXPECT_THROW(keys.poll(), ProgramError);
}

// A termination signal that arrives after the sources were last looked at
// and before the sleep starts must still end the sleep: the program would
// otherwise sleep on with the signal noted.
volatile std::sig_atomic_t gNoted = 0;
// Setting a volatile sig_atomic_t is one of the few things a signal handler may do.
extern "C" void noteSignal(int) { gNoted = 1; }

// Raises the signal from prepareWait(), in the gap between the look at the keys and the sleep. If
// the signal were not blocked there, the handler would run before raise() returned and
// notedWhilePreparing would be true. A noted signal then counts as a key waiting, which makes
// waitOnce() return true.
class SignalNotingKeys final : public test::ForwardingKeys {
 public:
  using ForwardingKeys::ForwardingKeys;
  bool keyWaiting() override { return gNoted != 0 || ForwardingKeys::keyWaiting(); }
  void prepareWait(WaitSet& wait) override {
    ::raise(SIGHUP);
    notedWhilePreparing = gNoted != 0;
    ForwardingKeys::prepareWait(wait);
  }

  // Starts as true, so a wait that never calls prepareWait() fails the test instead of passing it
  // by default.
  bool notedWhilePreparing = true;
};

TEST_F(EventWaitTest, ATerminationSignalJustBeforeTheSleepEndsIt) {
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = noteSignal;
  sigemptyset(&action.sa_mask);
  // The handler has to be in place before the wait, as SIGHUP ends the process by default. The
  // previous action is put back right after it, for the tests that follow.
  ASSERT_EQ(::sigaction(SIGHUP, &action, &previous), 0);
  gNoted = 0;
  SignalNotingKeys noting(keys);
  const bool woke = wait.waitOnce(noting, Clock::now() + kHangLimit);
  ::sigaction(SIGHUP, &previous, nullptr);
  EXPECT_FALSE(noting.notedWhilePreparing) << "the signal was taken before the sleep could see it";
  EXPECT_TRUE(woke);
  EXPECT_EQ(gNoted, 1);
}

TEST(WaitForKey, ReturnsFalseWhenTheTimeoutPassesAndTrueWhenAKeyCame) {
  Pipe pipe;
  StreamKeySource keys(pipe.readEnd);
  EXPECT_FALSE(waitForKey(keys, 10ms));
  pipe.send("k");
  EXPECT_TRUE(waitForKey(keys, kHangLimit));
  EXPECT_EQ(keys.poll(), "k");
}

}  // namespace
}  // namespace vextral
