#pragma once

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

namespace vextral {

// The descriptors one wait sleeps on, and what it found on them.
class WaitSet {
 public:
  using Clock = std::chrono::steady_clock;

  // Watches fd for events (POLLIN, POLLOUT); the slot reads the result.
  std::size_t watch(int fd, short events);
  // Ends the wait no later than when; with no such time the wait may sleep
  // for ever.
  void wakeBy(Clock::time_point when);
  // What the wait found on a slot (poll's revents): 0 when nothing happened.
  short found(std::size_t slot) const { return fds_.at(slot).revents; }

  // For the wait itself.
  void clear();
  std::vector<pollfd>& descriptors() { return fds_; }
  // The sleep in milliseconds, rounded up; -1 for no limit.
  int timeoutMs(Clock::time_point now) const;

 private:
  std::vector<pollfd> fds_;
  std::optional<Clock::time_point> wakeBy_;
};

// Something the program's one wait sleeps on: the keyboard, a window's
// connection, the remote endpoints.
class EventSource {
 public:
  virtual ~EventSource() = default;
  // Says what to sleep on: descriptors, and a time for chores that are due.
  // Descriptors are watched level-triggered: an event not taken in at one
  // wake ends the next sleep at once.
  virtual void prepareWait(WaitSet& wait) = 0;
  // Takes in what the wait found; called after the wakes that brought no
  // key, also when the wake was for another source or a signal.
  virtual void handleWake(const WaitSet& wait) = 0;
};

// The source the wait serves first and whose readiness ends it at once: the
// keys, so that what the operator typed is acted on before anything else.
class LeadSource : public EventSource {
 public:
  // Takes in what has already arrived, without sleeping; true when there is
  // something to act on. The wait sleeps only after a false.
  virtual bool keyWaiting() = 0;
};

// The program's one wait: a single poll over the key source and every other
// source, with no timer unless a source asks for one, so an idle program
// does not wake at all. A termination, resize or continue signal always ends the
// sleep, also one that arrives just before it.
class EventWait {
 public:
  // Sources are not owned; one is removed before it goes.
  void add(EventSource& source);
  void remove(EventSource& source);

  // Returns at once when a key is waiting (or the input has ended, or a
  // close has been asked for); else sleeps once, until something happens or
  // the deadline passes, and lets the sources handle what came: the key
  // source first, and the others only when it has no key, so that a key
  // typed before another source's event is acted on before it. True when a
  // key is waiting now.
  bool waitOnce(LeadSource& keys, std::optional<WaitSet::Clock::time_point> deadline = std::nullopt);

 private:
  std::vector<EventSource*> sources_;
  WaitSet set_;
};

}  // namespace vextral
