// The burst time as the chip view states it, in the terminal and in the
// window: the whole program, a burst per Right arrow, each shown in one
// frame. The chip view's time is the burst's own, first write to last, so it
// stays close to the floor of 556 writes at 10 us whatever the display does.

#include <benchmark/benchmark.h>
#include <pty.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_setup.h"
#include "console/program.h"
#include "link/link_port.h"
#include "link/serial_link.h"
#include "support/scripted_keys.h"
#include "ui/display.h"
#include "ui/key_codes.h"
#include "ui/panel_frame.h"
#include "ui/terminal/terminal.h"
#include "ui/text_screen.h"
#if VEXTRAL_BENCH_WINDOW
#include "ui/window/window_display.h"
#endif

namespace vextral {
namespace {

constexpr int kBurstsPerRun = 20;
constexpr long kLevelControlWrites = 556;
constexpr double kGoalRatio = 1.05;

// The display, noting every chip view line a frame brings.
class ChipViewWatch final : public Display {
 public:
  explicit ChipViewWatch(Display& display) : display_(display) {}

  void present(const PanelFrame& frame) override {
    display_.present(frame);
    if (frame.chipView != last_) {
      last_ = frame.chipView;
      lines.push_back(last_);
    }
  }
  bool isRedirected() const override { return display_.isRedirected(); }

  std::vector<std::string> lines;

 private:
  Display& display_;
  std::string last_;
};

struct Stated {
  long writes = 0;
  double ms = 0;
};

// "... 556 wr 5.7 ms ..." as the chip view puts it.
std::optional<Stated> statedBurst(const std::string& line) {
  const std::size_t wr = line.find(" wr ");
  if (wr == std::string::npos) return std::nullopt;
  const std::size_t start = line.rfind(' ', wr - 1);
  Stated stated;
  stated.writes = std::strtol(line.c_str() + (start == std::string::npos ? 0 : start + 1), nullptr, 10);
  stated.ms = std::strtod(line.c_str() + wr + 4, nullptr);
  return stated;
}

// Runs the program on display with a Right arrow per burst, and reports the
// bursts' time as their chip view states it.
void chipViewBurst(benchmark::State& state, Display& display) {
  double statedMs = 0;
  long bursts = 0;
  for (auto _ : state) {
    bench::SettingsDirectory directory;
    PortOptions options;
    options.choice = PortChoice{"sim", ""};
    LinkPort port(options);
    std::vector<KeyCode> keys(kBurstsPerRun, KeyCode(keys::kRight));
    keys.emplace_back("x");
    test::ScriptedKeySource script(keys, test::ScriptedKeySource::AtEnd::EndOfInput);
    ChipViewWatch watch(display);
    TextScreen screen;
    Program program(screen, watch, script, port, directory.path());
    if (program.run() != 0) {
      state.SkipWithError(("the run failed: " + program.fatalMessage()).c_str());
      return;
    }
    // The start's burst first, then one a key.
    if (watch.lines.size() != kBurstsPerRun + 1) {
      state.SkipWithError("not every burst had a frame of its own");
      return;
    }
    for (std::size_t i = 1; i < watch.lines.size(); ++i) {
      const std::optional<Stated> stated = statedBurst(watch.lines[i]);
      if (!stated || stated->writes != kLevelControlWrites) {
        state.SkipWithError(("the chip view does not state a level-control burst: " + watch.lines[i]).c_str());
        return;
      }
      statedMs += stated->ms;
      ++bursts;
    }
  }
  const double meanMs = statedMs / static_cast<double>(bursts);
  const double floorMs = static_cast<double>(kLevelControlWrites) * SerialLink::kMinWriteIntervalNs / 1e6;
  const double ratio = meanMs / floorMs;
  state.counters["chip_view_burst_ms"] = meanMs;
  state.counters["ratio_to_floor"] = ratio;
  char label[64];
  std::snprintf(label, sizeof label, "%.2f x the floor (goal <= %.2f) %s", ratio, kGoalRatio,
                ratio <= kGoalRatio ? "ok" : "MISSED");
  state.SetLabel(label);
}

// The terminal on a pseudo-terminal whose other end is read away.
void terminalChipView(benchmark::State& state) {
  int master = -1;
  int slave = -1;
  winsize size = bench::terminalSize();
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  std::atomic<bool> done{false};
  std::thread reader([&] {
    char buffer[65536];
    while (!done) {
      pollfd fd{master, POLLIN, 0};
      if (::poll(&fd, 1, 50) > 0 && ::read(master, buffer, sizeof buffer) <= 0) break;
    }
  });
  {
    Terminal terminal(bench::terminalOn(slave));
    chipViewBurst(state, terminal);
  }
  done = true;
  reader.join();
  ::close(slave);
  ::close(master);
}
BENCHMARK(terminalChipView)->Unit(benchmark::kMillisecond)->Iterations(3);

#if VEXTRAL_BENCH_WINDOW
// The window on SDL's headless video driver, at scale 2.
void windowChipView(benchmark::State& state) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  WindowOptions options;
  options.scale = 2;
  WindowDisplay window(options);
  chipViewBurst(state, window);
}
BENCHMARK(windowChipView)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

}  // namespace
}  // namespace vextral
