#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "common/settings.h"
#include "link/chip_programmer.h"
#include "link/link_port.h"
#include "link/serial_link.h"
#include "support/recording_burst_observer.h"

namespace vextral {
namespace {

// One programming burst through the simulated chip, timed against its floor:
// every write waits at least kMinWriteIntervalNs, so ratio_to_floor is 1 for
// a link with no overhead of its own.
void burst(benchmark::State& state, bool inverseSinc, double writes) {
  PortOptions options;
  options.choice = PortChoice{"sim", ""};
  LinkPort port(options);
  ProgramState panel{.settings = {.f = 10, .fi = 9, .fref = 100, .att = 6, .lptAddr = 888}, .fstep = 0, .output = {}};
  Settings& settings = panel.settings;
  SerialLink link(port, settings);
  test::RecordingBurstObserver display;
  ChipProgrammer programmer(link, panel, display);
  if (inverseSinc) panel.output.toggleSinc();

  std::chrono::nanoseconds elapsed{0};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    programmer.updateChip();
    elapsed += std::chrono::steady_clock::now() - start;
  }
  const long long bursts = port.simulatedChip()->bursts();
  if (port.simulatedChip()->portWrites() != bursts * static_cast<long long>(writes)) {
    state.SkipWithError("the burst did not have the expected number of writes");
    return;
  }
  const auto shown = display.hooks();
  if (std::count(shown.begin(), shown.end(), test::RecordingBurstObserver::Hook::burstStart) != bursts) {
    state.SkipWithError("not every burst was shown");
    return;
  }
  const double floorNs = writes * SerialLink::kMinWriteIntervalNs * static_cast<double>(state.iterations());
  state.counters["writes"] = writes;
  const double ratio = static_cast<double>(elapsed.count()) / floorNs;
  state.counters["ratio_to_floor"] = ratio;
  char label[64];
  std::snprintf(label, sizeof label, "overhead %.1f %% (goal < 10 %%) %s", (ratio - 1) * 100, ratio < 1.1 ? "ok" : "MISSED");
  state.SetLabel(label);
}

void levelControlBurst(benchmark::State& state) { burst(state, false, 556); }
void inverseSincBurst(benchmark::State& state) { burst(state, true, 412); }

BENCHMARK(levelControlBurst)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(inverseSincBurst)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vextral
