// The remote endpoints inside the whole program: a client's set over
// loopback, from the send to the reply, against the burst it sends, alone
// and with a read in the same write; the same through the CAT
// pseudo-terminal; and a client that pipelines a thousand sets.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/program.h"
#include "console/remote_control.h"
#include "link/link_port.h"
#include "link/simulated_chip.h"
#include "bench_setup.h"
#include "support/cat_client.h"
#include "support/loopback_ports.h"
#include "timed_port.h"
#include "ui/headless_display.h"
#include "ui/stream_key_source.h"
#include "ui/text_screen.h"

namespace vextral {
namespace {

using bench::Clock;

// Stops a run whose program stopped answering; never reached when it works.
constexpr auto kHangLimit = std::chrono::seconds(30);

// The program in its own thread, headless, with the server on a loopback
// port of the system's choice and the CAT link in its directory; this side
// is the client of both.
class ServedProgram {
 public:
  ServedProgram() {
    int keys[2];
    if (::pipe(keys) != 0) throw std::runtime_error("no pipe");
    keysRead_ = keys[0];
    keysWrite_ = keys[1];
    PortOptions options;
    options.choice = PortChoice{"sim", ""};
    selector_.emplace(options);
    program_ = std::thread([this] { run(); });
    while (port_ == 0 && failure_.empty() && !ended_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (port_ == 0) return;
    connectClient();
    // A read is answered at the program's first wait, once the start's
    // burst is done: from then on each set is one burst.
    send("f\n");
    replies(1);
    cat_.emplace(catPath());
  }

  ~ServedProgram() {
    end();
    if (client_ >= 0) ::close(client_);
    ::close(keysRead_);
  }
  ServedProgram(const ServedProgram&) = delete;
  ServedProgram& operator=(const ServedProgram&) = delete;

  // Ends the run with the exit command, and waits for it.
  void end() {
    if (keysWrite_ >= 0) {
      bench::writeAll(keysWrite_, "x");
      ::close(keysWrite_);
      keysWrite_ = -1;
    }
    if (program_.joinable()) program_.join();
  }

  const std::string& failure() const { return failure_; }
  int port() const { return port_; }
  const bench::BurstTimes& bursts() const { return bursts_; }
  // Only once the run has ended.
  const TextScreen& screen() const { return screen_; }
  const SimulatedChip& chip() { return *selector_->simulatedChip(); }

  void send(const std::string& lines) { bench::writeAll(client_, lines); }
  test::CatClient& cat() { return *cat_; }

  // Reads until `count` replies (lines) have come; their text, or what came
  // before the limit.
  std::string replies(std::size_t count) { return pipeline({}, count); }

  // The sends and reads of a pipelining client, interleaved so that neither
  // side's buffer fills: all of `lines`, then `count` replies.
  std::string pipeline(const std::string& lines, std::size_t count) {
    std::string got;
    std::size_t sent = 0;
    std::size_t replies = 0;
    const auto deadline = Clock::now() + kHangLimit;
    while (replies < count && Clock::now() < deadline) {
      pollfd fd{client_, static_cast<short>(POLLIN | (sent < lines.size() ? POLLOUT : 0)), 0};
      if (::poll(&fd, 1, 1000) <= 0) continue;
      if ((fd.revents & POLLOUT) != 0) {
        const ssize_t n = ::send(client_, lines.data() + sent, lines.size() - sent, MSG_DONTWAIT);
        if (n > 0) sent += static_cast<std::size_t>(n);
      }
      if ((fd.revents & POLLIN) != 0) {
        char buffer[65536];
        const ssize_t n = ::read(client_, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
        replies += static_cast<std::size_t>(std::count(buffer, buffer + n, '\n'));
      }
    }
    return got;
  }

 private:
  void run() {
    try {
      StreamKeySource keys(keysRead_);
      std::ostringstream status;
      HeadlessDisplay display(status);
      bench::TimedPort port(*selector_, bursts_);
      Program program(screen_, display, keys, port, directory_.path());
      std::string error;
      auto remote = RemoteControl::open(ListenAddress{"127.0.0.1", 0}, catPath(), CatModel::Ts480,
                                        RigFrequency::Output, error);
      if (!remote) throw std::runtime_error(error);
      remote->attach(program);
      port_ = remote->address().port;
      program.run();
      if (!program.fatalMessage().empty()) failure_ = program.fatalMessage();
    } catch (const std::exception& error) {
      failure_ = error.what();
    }
    ended_ = true;
  }

  std::filesystem::path catPath() const { return directory_.path() / "cat"; }

  void connectClient() {
    client_ = test::connectLoopback(static_cast<std::uint16_t>(port_.load()));
    if (client_ < 0) throw std::runtime_error("cannot connect to the program");
    const int on = 1;
    ::setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }

  bench::SettingsDirectory directory_;
  std::optional<LinkPort> selector_;
  bench::BurstTimes bursts_;
  TextScreen screen_;
  int keysRead_ = -1;
  int keysWrite_ = -1;
  int client_ = -1;
  std::optional<test::CatClient> cat_;
  std::atomic<int> port_{0};
  std::atomic<bool> ended_{false};
  std::string failure_;
  std::thread program_;
};

double percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

// One exchange of a set, from the send to the answer it waits for, less the
// burst the set sent: exchange(up) sends one of two values in turn, so that
// every set changes the frequency, and says whether the answer was right.
void overTheBurst(benchmark::State& state, const std::function<bool(ServedProgram&, bool)>& exchange) {
  ServedProgram program;
  if (!program.failure().empty()) {
    state.SkipWithError(program.failure().c_str());
    return;
  }
  std::vector<double> overUs;
  double burstUs = 0;
  bool up = false;
  for (auto _ : state) {
    const long burstsBefore = program.bursts().bursts;
    const auto sent = Clock::now();
    const bool right = exchange(program, up = !up);
    const auto answered = Clock::now();
    if (!right || program.bursts().bursts != burstsBefore + 1) {
      state.SkipWithError("the set was not answered as it should be after one burst");
      return;
    }
    const double roundTripUs = std::chrono::duration<double, std::micro>(answered - sent).count();
    const double thisBurstUs = static_cast<double>(program.bursts().burstNs.load()) / 1000;
    overUs.push_back(roundTripUs - thisBurstUs);
    burstUs += thisBurstUs;
    state.SetIterationTime(roundTripUs / 1e6);
  }
  program.end();
  if (overUs.empty()) return;
  const double medianUs = percentile(overUs, 0.5);
  const double p99Us = percentile(overUs, 0.99);
  state.counters["burst_us"] = burstUs / static_cast<double>(overUs.size());
  state.counters["over_burst_us_median"] = medianUs;
  state.counters["over_burst_us_p99"] = p99Us;
  state.counters["over_burst_us_p90"] = percentile(overUs, 0.9);
  state.counters["over_burst_us_max"] = percentile(overUs, 1.0);
  char label[200];
  std::snprintf(label, sizeof label,
                "over the burst: median %.0f us (goal < 1000 us) %s, p99 %.0f us (goal < 3000 us) %s", medianUs,
                medianUs < 1000 ? "ok" : "MISSED", p99Us, p99Us < 3000 ? "ok" : "MISSED");
  state.SetLabel(label);
}

// One F over loopback, to its "RPRT 0".
void setRoundTrip(benchmark::State& state) {
  overTheBurst(state, [](ServedProgram& program, bool up) {
    program.send(up ? "F 7050000\n" : "F 7040000\n");
    return program.replies(1) == "RPRT 0\n";
  });
}

// A set and a read in one write, as WSJT-X sends them, to the read's reply:
// without TCP_NODELAY the reply would wait for the client's delayed ACK.
void setAndReadInOneWrite(benchmark::State& state) {
  overTheBurst(state, [](ServedProgram& program, bool up) {
    program.send(up ? "F 7050000\nf\n" : "F 7040000\nf\n");
    return program.replies(2) == (up ? "RPRT 0\n7050000\n" : "RPRT 0\n7040000\n");
  });
}

// An FA set through the CAT pseudo-terminal and the ID read after it, as
// Hamlib's Kenwood back ends confirm a set: the ID answer comes once the
// burst is done.
void catSetRoundTrip(benchmark::State& state) {
  overTheBurst(state, [](ServedProgram& program, bool up) {
    return program.cat().send(up ? "FA00007050000;ID;" : "FA00007040000;ID;") &&
           program.cat().receive(1) == "ID020;";
  });
}

// A client that pipelines 1000 sets in one go: every one answered, in turn,
// at close to one set a burst, and the last value on the screen and in the
// chip.
void pipelinedSets(benchmark::State& state) {
  constexpr int kSets = 1000;
  for (auto _ : state) {
    ServedProgram program;
    if (!program.failure().empty()) {
      state.SkipWithError(program.failure().c_str());
      return;
    }
    std::string lines;
    for (int i = 0; i < kSets; ++i) lines += "F " + std::to_string(7000000 + i * 10) + "\n";
    lines += "f\n";  // answered after every set before it
    const long burstsBefore = program.bursts().bursts;
    const long long burstNsBefore = program.bursts().allBurstsNs;
    const auto start = Clock::now();
    const std::string replies = program.pipeline(lines, kSets + 1);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long bursts = program.bursts().bursts - burstsBefore;
    // The mean burst of the run.
    const double burstUs =
        static_cast<double>(program.bursts().allBurstsNs - burstNsBefore) / 1000 / static_cast<double>(std::max(bursts, 1L));
    std::string expected;
    for (int i = 0; i < kSets; ++i) expected += "RPRT 0\n";
    const std::string last = std::to_string(7000000 + (kSets - 1) * 10);
    expected += last + "\n";
    program.end();
    if (replies != expected || bursts != kSets) {
      state.SkipWithError("not every set was answered, in order, with one burst each");
      return;
    }
    state.SetIterationTime(seconds);
    const std::string screenRow = program.screen().rowCharacters(10);
    const bool onScreen = screenRow.find("f  =   7.009990 MHz") != std::string::npos;
    // The chip as one set of the last value alone leaves it.
    ServedProgram reference;
    reference.send("F " + last + "\n");
    const bool referenceSet = reference.replies(1) == "RPRT 0\n";
    reference.end();
    const bool inChip = referenceSet && program.chip().registerValue(2) == reference.chip().registerValue(2);
    const double rate = kSets / seconds;
    const double share = rate * burstUs / 1e6;
    state.counters["sets_per_s"] = rate;
    state.counters["burst_us"] = burstUs;
    state.counters["share_of_burst_rate"] = share;
    char label[200];
    std::snprintf(label, sizeof label, "%d sets in order; %.0f a second, %.1f %% of one a burst (goal >= 90 %%) %s; last %s",
                  kSets, rate, 100 * share, share >= 0.9 ? "ok" : "MISSED",
                  onScreen && inChip ? "on the screen and in the chip" : "NOT on the screen");
    state.SetLabel(label);
  }
}

// Hamlib's own client, a whole run of it: connect, its opening questions,
// one F, close. A command left unanswered would cost it its timeout.
void rigctlRun(benchmark::State& state) {
  ServedProgram program;
  if (!program.failure().empty()) {
    state.SkipWithError(program.failure().c_str());
    return;
  }
  const std::string address = "127.0.0.1:" + std::to_string(program.port());
  std::vector<double> runMs;
  bool up = false;
  for (auto _ : state) {
    const std::string hz = (up = !up) ? "7050000" : "7040000";
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      ::execl("/usr/bin/rigctl", "rigctl", "-m", "2", "-r", address.c_str(), "F", hz.c_str(),
              static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("rigctl failed (is libhamlib-utils installed?)");
      return;
    }
    runMs.push_back(ms);
    state.SetIterationTime(ms / 1000);
  }
  program.end();
  if (runMs.empty()) return;
  const double medianMs = percentile(runMs, 0.5);
  const double maxMs = percentile(runMs, 1.0);
  state.counters["run_ms_median"] = medianMs;
  state.counters["run_ms_max"] = maxMs;
  char label[160];
  std::snprintf(label, sizeof label, "rigctl F: median %.0f ms, max %.0f ms (goal well under 1000 ms) %s", medianMs,
                maxMs, maxMs < 1000 ? "ok" : "MISSED");
  state.SetLabel(label);
}

BENCHMARK(setRoundTrip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(setAndReadInOneWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(catSetRoundTrip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(pipelinedSets)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(rigctlRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace vextral
