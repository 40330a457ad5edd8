#include "common/event_wait.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <ctime>

#include "common/signals.h"

namespace vextral {

namespace {

// The signals that sources take note of in handlers: the end of the program,
// a resized terminal and one given back after a stop. They are held back from the last look at the
// sources until the sleep starts, so that one arriving in between ends the
// sleep rather than waiting behind it.
sigset_t wakingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGWINCH, SIGCONT}) sigaddset(&set, signal);
  return set;
}

}  // namespace

std::size_t WaitSet::watch(int fd, short events) {
  fds_.push_back(pollfd{fd, events, 0});
  return fds_.size() - 1;
}

void WaitSet::wakeBy(Clock::time_point when) { wakeBy_ = wakeBy_ ? std::min(*wakeBy_, when) : when; }

void WaitSet::clear() {
  fds_.clear();
  wakeBy_.reset();
}

int WaitSet::timeoutMs(Clock::time_point now) const {
  if (!wakeBy_) return -1;
  if (*wakeBy_ <= now) return 0;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wakeBy_ - now).count();
  return static_cast<int>(std::min<long long>(left, INT_MAX));
}

void EventWait::add(EventSource& source) {
  if (std::find(sources_.begin(), sources_.end(), &source) == sources_.end()) sources_.push_back(&source);
}

void EventWait::remove(EventSource& source) { std::erase(sources_, &source); }

bool EventWait::waitOnce(LeadSource& keys, std::optional<WaitSet::Clock::time_point> deadline) {
  // A source may add or remove sources while it handles its events.
  const std::vector<EventSource*> sources = sources_;
  {
    const signals::Blocked held(wakingSignals());
    if (keys.keyWaiting()) return true;
    set_.clear();
    keys.prepareWait(set_);
    for (EventSource* source : sources) source->prepareWait(set_);
    if (deadline) set_.wakeBy(*deadline);
    const int timeout = set_.timeoutMs(WaitSet::Clock::now());
    timespec sleep{};
    if (timeout >= 0) sleep = {timeout / 1000, (timeout % 1000) * 1'000'000L};
    std::vector<pollfd>& fds = set_.descriptors();
    if (::ppoll(fds.data(), fds.size(), timeout >= 0 ? &sleep : nullptr, &held.previous()) < 0) {
      // Interrupted by a signal: nothing was found, the sources look again.
      for (pollfd& fd : fds) fd.revents = 0;
    }
  }
  keys.handleWake(set_);
  // Keys come first: what the operator typed is acted on before another
  // source's event of the same moment, which the next wait finds again.
  if (keys.keyWaiting()) return true;
  for (EventSource* source : sources) {
    if (std::find(sources_.begin(), sources_.end(), source) != sources_.end()) source->handleWake(set_);
  }
  return keys.keyWaiting();
}

}  // namespace vextral
