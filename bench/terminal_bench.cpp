#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/program.h"
#include "link/link_port.h"
#include "bench_setup.h"
#include "support/forwarding_keys.h"
#include "timed_port.h"
#include "ui/display.h"
#include "ui/key_source.h"
#include "ui/terminal/terminal.h"
#include "ui/text_screen.h"

namespace vextral {
namespace {

using bench::Clock;

// Written to the terminal around every frame so that the frames can be told
// apart in the byte stream: an application program command, which curses
// never sends and terminals do not show.
constexpr std::string_view kFrameMark = "\x1b_vextral-frame\x1b\\";

// Keys as xterm sends them in keypad mode, which curses turns on.
constexpr std::string_view kRightArrow = "\x1bOC";
constexpr std::string_view kLeftArrow = "\x1bOD";
constexpr std::string_view kF1 = "\x1bOP";
constexpr std::string_view kF7 = "\x1b[18~";

long long sinceEpochNs(Clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

// What the program's thread has seen, for the measuring thread.
struct Observations : bench::BurstTimes {
  std::atomic<long> presents{0};
  std::atomic<long long> presentNs{0};    // Terminal::present of the last frame
  std::atomic<long long> flushedAtNs{0};  // when the last frame was flushed
};

// The terminal as the program's display, timing each frame. Once a frame is
// flushed it writes the mark that ends it and the one that opens the next,
// so that nothing of the measuring lies between a key and its frame.
class FramedDisplay final : public Display {
 public:
  FramedDisplay(Terminal& terminal, int fd, Observations& seen) : terminal_(terminal), fd_(fd), seen_(seen) {
    bench::writeAll(fd_, kFrameMark);
  }

  void present(const PanelFrame& frame) override {
    const auto start = Clock::now();
    terminal_.present(frame);
    const auto flushed = Clock::now();
    seen_.presentNs = std::chrono::duration_cast<std::chrono::nanoseconds>(flushed - start).count();
    seen_.flushedAtNs = sinceEpochNs(flushed);
    bench::writeAll(fd_, std::string(kFrameMark) + std::string(kFrameMark));
    ++seen_.presents;
  }
  bool isRedirected() const override { return terminal_.isRedirected(); }

 private:
  Terminal& terminal_;
  int fd_;
  Observations& seen_;
};

// The terminal's keyboard, reporting when the program, having taken keys,
// turns to wait for the next: by then the keys' frames are flushed.
class ObservedKeys final : public test::ForwardingKeys {
 public:
  ObservedKeys(Terminal& terminal, int eventFd) : ForwardingKeys(terminal), eventFd_(eventFd) {}

  std::optional<KeyCode> poll() override {
    auto key = ForwardingKeys::poll();
    if (key) keysTaken_ = true;
    return key;
  }
  void prepareWait(WaitSet& wait) override {
    if (keysTaken_) {
      keysTaken_ = false;
      bench::writeAll(eventFd_, "i");
    }
    ForwardingKeys::prepareWait(wait);
  }

 private:
  int eventFd_;
  bool keysTaken_ = true;  // the start-up frame counts as the answer to a key
};

// What one batch of typed keys led to.
struct Answer {
  double keyToFlushUs = 0;  // from the keys' arrival to the last frame's flush
  long frames = 0;
  std::size_t bytes = 0;  // what the terminal renderer wrote for those frames
  double presentUs = 0;   // Terminal::present of the last frame
  long bursts = 0;
  double burstUs = 0;
  long burstWrites = 0;
};

// The whole program on the slave side of a pseudo-terminal, run in its own
// thread; this side types keys into the master and reads what is drawn.
class ProgramSession {
 public:
  ProgramSession() {
    winsize size = bench::terminalSize();
    int events[2];
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0 || ::pipe(events) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    eventsRead_ = events[0];
    eventsWrite_ = events[1];
    program_ = std::thread([this] { runProgram(); });
    startUp_ = waitForAnswer(Clock::now());
  }

  ~ProgramSession() {
    if (!ended_) {
      // Ends the run wherever a failed check left it: Ctrl+C at a prompt,
      // F7 on the main screen, or F7 out of the help pages and then x.
      bench::writeAll(master_, "\x03" + std::string(kF7) + "x");
      while (!ended_) readUntilEvent();
    }
    program_.join();
    for (int fd : {master_, slave_, eventsRead_, eventsWrite_}) ::close(fd);
  }
  ProgramSession(const ProgramSession&) = delete;
  ProgramSession& operator=(const ProgramSession&) = delete;

  // The first frame, drawn over a terminal whose contents are unknown.
  const Answer& startUp() const { return startUp_; }
  const std::string& failure() const { return failure_; }

  Answer type(std::string_view keys) {
    const auto typedAt = Clock::now();
    bench::writeAll(master_, keys);
    return waitForAnswer(typedAt);
  }

 private:
  void runProgram() {
    try {
      Terminal terminal(bench::terminalOn(slave_));
      FramedDisplay display(terminal, slave_, seen_);
      ObservedKeys keys(terminal, eventsWrite_);
      PortOptions portOptions;
      portOptions.choice = PortChoice{"sim", ""};
      LinkPort selector(portOptions);
      bench::TimedPort port(selector, seen_);
      TextScreen screen;
      Program program(screen, display, keys, port, directory_.path());
      program.run();
      if (!program.fatalMessage().empty()) failure_ = program.fatalMessage();
    } catch (const std::exception& error) {
      failure_ = error.what();
    }
    bench::writeAll(eventsWrite_, "e");
  }

  // Reads the terminal until the program reports an event; frames are
  // counted as their marks arrive, and only their own bytes.
  void readUntilEvent() {
    std::array<pollfd, 2> fds{{{master_, POLLIN, 0}, {eventsRead_, POLLIN, 0}}};
    if (::poll(fds.data(), fds.size(), -1) < 0) return;
    if ((fds[0].revents & POLLIN) != 0) {
      std::array<char, 65536> buffer;
      const ssize_t n = ::read(master_, buffer.data(), buffer.size());
      if (n > 0) takeOutput(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    if ((fds[1].revents & POLLIN) != 0) {
      char event = 0;
      if (::read(eventsRead_, &event, 1) == 1) {
        if (event == 'i') idle_ = true;
        if (event == 'e') ended_ = true;
      }
    }
  }

  void takeOutput(std::string_view bytes) {
    unread_.append(bytes);
    for (;;) {
      const std::size_t mark = unread_.find(kFrameMark);
      if (mark == std::string::npos) break;
      if (inFrame_) {
        frameBytes_ += mark;
        ++framesRead_;
      }
      inFrame_ = !inFrame_;
      unread_.erase(0, mark + kFrameMark.size());
    }
    // Keep what could be the start of a mark split across two reads.
    if (unread_.size() >= kFrameMark.size()) {
      const std::size_t taken = unread_.size() - (kFrameMark.size() - 1);
      if (inFrame_) frameBytes_ += taken;
      unread_.erase(0, taken);
    }
  }

  Answer waitForAnswer(Clock::time_point typedAt) {
    const long framesBefore = framesRead_;
    const long burstsBefore = seen_.bursts;
    frameBytes_ = 0;
    idle_ = false;
    while (!ended_ && !(idle_ && framesRead_ == seen_.presents)) readUntilEvent();
    if (ended_ && failure_.empty()) failure_ = "the program ended";
    Answer answer;
    answer.keyToFlushUs = static_cast<double>(seen_.flushedAtNs - sinceEpochNs(typedAt)) / 1e3;
    answer.frames = framesRead_ - framesBefore;
    answer.bytes = frameBytes_;
    answer.presentUs = static_cast<double>(seen_.presentNs) / 1e3;
    answer.bursts = seen_.bursts - burstsBefore;
    if (answer.bursts > 0) {
      answer.burstUs = static_cast<double>(seen_.burstNs) / 1e3;
      answer.burstWrites = seen_.burstWrites;
    }
    return answer;
  }

  bench::SettingsDirectory directory_;
  Observations seen_;
  int master_ = -1;
  int slave_ = -1;
  int eventsRead_ = -1;
  int eventsWrite_ = -1;
  std::thread program_;
  std::string failure_;
  Answer startUp_;
  std::string unread_;
  std::size_t frameBytes_ = 0;
  long framesRead_ = 0;
  bool inFrame_ = false;
  bool idle_ = false;
  bool ended_ = false;
};

// Sums of the measured key's answers, reported per key.
struct Totals {
  double keyToFlushUs = 0;
  double burstUs = 0;
  double presentUs = 0;
  double bytes = 0;
  double writes = 0;
  double otherBytes = 0;
  std::vector<double> frameUs;

  void add(const Answer& answer) {
    frameUs.push_back(answer.keyToFlushUs - answer.burstUs);
    keyToFlushUs += answer.keyToFlushUs;
    burstUs += answer.burstUs;
    presentUs += answer.presentUs;
    bytes += static_cast<double>(answer.bytes);
    writes += static_cast<double>(answer.burstWrites);
  }
};

enum class Frames { One, Any };

// Keys that must send one burst and, for a single key, draw one frame.
bool checked(benchmark::State& state, const ProgramSession& session, const Answer& answer, Frames frames) {
  if (!session.failure().empty()) {
    state.SkipWithError(session.failure().c_str());
    return false;
  }
  if (answer.bursts != 1 || (frames == Frames::One && answer.frames != 1)) {
    state.SkipWithError("the keys did not send one burst, or the key did not draw one frame");
    return false;
  }
  return true;
}

void report(benchmark::State& state, const ProgramSession& session, Totals& totals) {
  const double n = static_cast<double>(state.iterations());
  if (n == 0) return;
  std::sort(totals.frameUs.begin(), totals.frameUs.end());
  const double medianUs = totals.frameUs[totals.frameUs.size() / 2];
  const double keyToFlushUs = totals.keyToFlushUs / n;
  const double burstUs = totals.burstUs / n;
  const double frameUs = keyToFlushUs - burstUs;
  const double changedBytes = totals.bytes / n;
  const double fullBytes = static_cast<double>(session.startUp().bytes);
  state.counters["bytes_changed_frame"] = changedBytes;
  state.counters["bytes_full_redraw"] = fullBytes;
  state.counters["key_to_flush_us"] = keyToFlushUs;
  state.counters["burst_us"] = burstUs;
  state.counters["burst_writes"] = totals.writes / n;
  state.counters["frame_us"] = frameUs;
  state.counters["frame_us_median"] = medianUs;
  state.counters["frame_us_max"] = totals.frameUs.back();
  state.counters["present_us"] = totals.presentUs / n;
  state.counters["full_redraw_present_us"] = session.startUp().presentUs;
  char label[200];
  std::snprintf(label, sizeof label, "frame %.0f us median, %.0f us max over the burst (goal < 1000 us) %s; %.0f of %.0f bytes",
                medianUs, totals.frameUs.back(), medianUs < 1000 ? "ok" : "MISSED", changedBytes, fullBytes);
  state.SetLabel(label);
}

// Right arrow on the main screen: f one step up, a burst, the changed fields.
void rightArrowToScreen(benchmark::State& state) {
  ProgramSession session;
  Totals totals;
  for (auto _ : state) {
    const Answer right = session.type(kRightArrow);
    if (!checked(state, session, right, Frames::One)) return;
    state.SetIterationTime(right.keyToFlushUs / 1e6);
    totals.add(right);
    // Back down, so that every press draws the same change.
    if (!checked(state, session, session.type(kLeftArrow), Frames::One)) return;
  }
  report(state, session, totals);
}

// A typed frequency: the Enter that ends "f7.0503" is the measured key.
void typedEntryToScreen(benchmark::State& state) {
  ProgramSession session;
  Totals totals;
  for (auto _ : state) {
    const Answer typing = session.type("f7.0503");
    totals.otherBytes += static_cast<double>(typing.bytes);
    const Answer enter = session.type("\r");
    if (!checked(state, session, enter, Frames::One)) return;
    state.SetIterationTime(enter.keyToFlushUs / 1e6);
    totals.add(enter);
    // Back to the first frequency, so that every entry draws the same change.
    if (!checked(state, session, session.type("f10\r"), Frames::Any)) return;
  }
  report(state, session, totals);
  state.counters["bytes_prompt_and_echo"] = totals.otherBytes / static_cast<double>(state.iterations());
}

// Leaving the help pages with F7: the main screen is rebuilt over the help
// page, after the first frame the largest redraw there is.
void rebuildToScreen(benchmark::State& state) {
  ProgramSession session;
  Totals totals;
  for (auto _ : state) {
    const Answer help = session.type(kF1);
    if (!session.failure().empty() || help.frames != 1) {
      state.SkipWithError("F1 did not draw the help page");
      return;
    }
    totals.otherBytes += static_cast<double>(help.bytes);
    const Answer back = session.type(kF7);
    if (!checked(state, session, back, Frames::One)) return;
    state.SetIterationTime(back.keyToFlushUs / 1e6);
    totals.add(back);
  }
  report(state, session, totals);
  state.counters["bytes_help_page"] = totals.otherBytes / static_cast<double>(state.iterations());
}

BENCHMARK(rightArrowToScreen)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(typedEntryToScreen)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(rebuildToScreen)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vextral
