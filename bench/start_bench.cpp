#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench_setup.h"

extern char** environ;

namespace vextral {
namespace {

using bench::Clock;

// The end of the key-hint line, the last item the main screen draws.
constexpr std::string_view kLastItem = "tikra";
constexpr int kPatienceMs = 5000;

struct StartUp {
  double firstFrameMs = 0;
  long peakAtFrameKb = 0;  // once the main screen is up
  long peakKb = 0;         // over the whole run
  bool ok = false;
};

// The environment of the program's terminal: the caller's, with its type.
std::vector<std::string> terminalEnvironment() {
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::string_view(*variable).starts_with("TERM=")) continue;
    variables.emplace_back(*variable);
  }
  variables.push_back(std::string("TERM=") + bench::kTerminalType);
  return variables;
}

// Reads the terminal until text has arrived or the program has gone.
bool readUntil(int master, std::string_view text, std::string& seen) {
  std::array<char, 65536> buffer;
  for (;;) {
    if (!text.empty() && seen.find(text) != std::string::npos) return true;
    pollfd fd{master, POLLIN, 0};
    if (::poll(&fd, 1, kPatienceMs) <= 0) return false;
    const ssize_t n = ::read(master, buffer.data(), buffer.size());
    if (n <= 0) return text.empty();
    seen.append(buffer.data(), static_cast<std::size_t>(n));
  }
}

// The resident-memory high-water mark of a live process, in kB; -1 once it
// has ended. Taken from the process itself, as the fork it was started from
// counts the benchmark's own memory into what wait4() reports.
long highWaterKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    long kb = 0;
    if (key == "VmHWM:" && status >> kb) return kb;
    status.ignore(4096, '\n');
  }
  return -1;
}

// One run of the program in a fresh pseudo-terminal: exec, the main screen,
// then "x" to save and end.
StartUp startOnce(const bench::SettingsDirectory& directory) {
  std::vector<std::string> environment = terminalEnvironment();
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const std::string program = VEXTRAL_PROGRAM;
  const std::string workingDirectory = directory.path().string();
  std::array<char*, 3> argv{const_cast<char*>("vextral"), const_cast<char*>("--port=sim"), nullptr};

  StartUp result;
  winsize size = bench::terminalSize();
  int master = -1;
  const auto start = Clock::now();
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return result;
  if (pid == 0) {
    if (::chdir(workingDirectory.c_str()) == 0) ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  std::string seen;
  const bool drawn = readUntil(master, kLastItem, seen);
  const auto drawnAt = Clock::now();
  const long peakAtFrameKb = highWaterKb(pid);
  long peakKb = peakAtFrameKb;
  if (drawn) bench::writeAll(master, "x");
  // The last reading before the process ends covers the save and the exit.
  const auto deadline = Clock::now() + std::chrono::milliseconds(kPatienceMs);
  for (long kb = peakKb; kb >= 0 && Clock::now() < deadline; kb = highWaterKb(pid)) peakKb = std::max(peakKb, kb);
  std::string rest;
  readUntil(master, {}, rest);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  result.firstFrameMs = std::chrono::duration<double, std::milli>(drawnAt - start).count();
  result.peakAtFrameKb = peakAtFrameKb;
  result.peakKb = peakKb;
  result.ok = drawn && peakKb > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

// From exec to the main screen's last item on the terminal, and the peak
// resident memory of the whole run.
void startToFirstFrame(benchmark::State& state) {
  const bench::SettingsDirectory directory;
  std::vector<double> times;
  long peakAtFrameKb = 0;
  long peakKb = 0;
  for (auto _ : state) {
    const StartUp run = startOnce(directory);
    if (!run.ok) {
      state.SkipWithError("the program did not draw its main screen and end with status 0");
      return;
    }
    state.SetIterationTime(run.firstFrameMs / 1e3);
    times.push_back(run.firstFrameMs);
    peakAtFrameKb = std::max(peakAtFrameKb, run.peakAtFrameKb);
    peakKb = std::max(peakKb, run.peakKb);
  }
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  const double slowest = times.back();
  const double peakMb = static_cast<double>(peakKb) / 1024;
  state.counters["median_ms"] = median;
  state.counters["max_ms"] = slowest;
  state.counters["peak_rss_mb"] = peakMb;
  state.counters["peak_rss_mb_at_frame"] = static_cast<double>(peakAtFrameKb) / 1024;
  char label[200];
  std::snprintf(label, sizeof label,
                "median %.1f ms, max %.1f ms (goal < 50 ms) %s; peak %.1f MB, %.1f MB at the frame (goal < 10 MB) %s",
                median, slowest, slowest < 50 ? "ok" : "MISSED", peakMb, static_cast<double>(peakAtFrameKb) / 1024,
                peakMb < 10 ? "ok" : "MISSED");
  state.SetLabel(label);
}

BENCHMARK(startToFirstFrame)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vextral
