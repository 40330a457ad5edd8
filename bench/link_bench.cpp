#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <linux/gpio.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/settings.h"
#include "link/chip_programmer.h"
#include "link/gpio_port.h"
#include "link/line_bits.h"
#include "link/link_port.h"
#include "link/serial_link.h"
#include "link/simulated_chip.h"
#include "support/emulated_gpio_chip.h"
#include "support/gpio_stand_in.h"
#include "support/recording_burst_observer.h"
#ifdef VEXTRAL_BENCH_FTDI
#include "link/ftdi_port.h"
#include "support/ftdi_stand_in.h"
#endif

namespace vextral {
namespace {

constexpr double kLevelControlWrites = 556;
constexpr double kInverseSincWrites = 412;

// The link's bytes straight into one back end, a burst's end as its flush,
// as the port selector passes them on.
class BackendPort final : public DataPort {
 public:
  explicit BackendPort(PortBackend& backend) : backend_(backend) {}
  void setAddress(std::int16_t) override {}
  void write(std::uint8_t byte) override { ok_ = backend_.write(byte).ok() && ok_; }
  void endBurst() override { ok_ = backend_.flush().ok() && ok_; }
  bool ok() const { return ok_; }

 private:
  PortBackend& backend_;
  bool ok_ = true;
};

// Programming bursts into the port, one an iteration; the time they took.
std::chrono::nanoseconds timeBursts(benchmark::State& state, DataPort& port, bool inverseSinc,
                                    test::RecordingBurstObserver& display) {
  ProgramState panel{.settings = {.f = 10, .fi = 9, .fref = 100, .att = 6, .lptAddr = 888}, .fstep = 0, .output = {}};
  SerialLink link(port, panel.settings);
  ChipProgrammer programmer(link, panel, display);
  if (inverseSinc) panel.output.toggleSinc();
  std::chrono::nanoseconds elapsed{0};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    programmer.updateChip();
    elapsed += std::chrono::steady_clock::now() - start;
  }
  return elapsed;
}

// The bursts' time against their floor: every write waits at least
// kMinWriteIntervalNs, so ratio_to_floor is 1 for a link and back end with
// no overhead of their own. The chip must have decoded every burst whole.
void reportAgainstFloor(benchmark::State& state, std::chrono::nanoseconds elapsed, double writes,
                        const SimulatedChip& chip, const test::RecordingBurstObserver& display) {
  const long long bursts = chip.bursts();
  if (bursts != state.iterations() || chip.portWrites() != bursts * static_cast<long long>(writes)) {
    state.SkipWithError("the bursts did not reach the chip whole");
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

// Through the simulated chip, as with --port=sim.
void simulatedBurst(benchmark::State& state, bool inverseSinc, double writes) {
  PortOptions options;
  options.choice = PortChoice{"sim", ""};
  LinkPort port(options);
  test::RecordingBurstObserver display;
  const auto elapsed = timeBursts(state, port, inverseSinc, display);
  reportAgainstFloor(state, elapsed, writes, *port.simulatedChip(), display);
}

void levelControlBurst(benchmark::State& state) { simulatedBurst(state, false, kLevelControlWrites); }
void inverseSincBurst(benchmark::State& state) { simulatedBurst(state, true, kInverseSincWrites); }

BENCHMARK(levelControlBurst)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(inverseSincBurst)->Unit(benchmark::kMillisecond)->UseRealTime();

// Through the GPIO back end into a chip emulated at the kernel's ioctls: the
// kernel's own time for the calls is not in it.
void gpioBurst(benchmark::State& state) {
  test::EmulatedGpioChip chip;
  test::EmulatedGpioCalls calls(chip);
  GpioPort gpio(GpioLines{"gpiochip0", {17, 27, 22, 23}}, calls);
  if (!gpio.open().ok()) return state.SkipWithError("the emulated chip refused the lines");
  BackendPort port(gpio);
  test::RecordingBurstObserver display;
  const auto elapsed = timeBursts(state, port, false, display);
  SimulatedChip decoded;
  for (std::size_t i = 1; i < chip.states.size(); ++i) decoded.write(portByteOf(static_cast<std::uint8_t>(chip.states[i].levels)));
  if (!port.ok()) return state.SkipWithError("a set-values call failed");
  reportAgainstFloor(state, elapsed, kLevelControlWrites, decoded, display);
}

BENCHMARK(gpioBurst)->Unit(benchmark::kMillisecond)->UseRealTime();

// One set-values call of the GPIO back end, the emulated chip's recording
// included and the kernel's time not.
void gpioSetValues(benchmark::State& state) {
  test::EmulatedGpioChip chip;
  test::EmulatedGpioCalls calls(chip);
  GpioPort gpio(GpioLines{"gpiochip0", {17, 27, 22, 23}}, calls);
  if (!gpio.open().ok()) return state.SkipWithError("the emulated chip refused the lines");
  std::uint8_t byte = 0;
  for (auto _ : state) {
    if (!gpio.write(byte).ok()) return state.SkipWithError("a set-values call failed");
    byte ^= kSclkBit;
    // The record of every state would otherwise grow with the iterations.
    if (chip.states.size() > 4096) chip.states.resize(1);
  }
}

BENCHMARK(gpioSetValues)->Unit(benchmark::kNanosecond);

// What the kernel adds to each of those calls at the least: the same ioctl on
// /dev/null, which refuses it, is one system call into a character device.
void gpioSetValuesSystemCall(benchmark::State& state) {
  const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (fd < 0) return state.SkipWithError("no /dev/null");
  gpio_v2_line_values values{.bits = 1, .mask = 0xF};
  for (auto _ : state) benchmark::DoNotOptimize(::ioctl(fd, GPIO_V2_LINE_SET_VALUES_IOCTL, &values));
  ::close(fd);
}

BENCHMARK(gpioSetValuesSystemCall)->Unit(benchmark::kNanosecond);

#ifdef VEXTRAL_BENCH_FTDI
// Through the FTDI back end into libftdi's stand-in: the burst gathered and
// sent when it ends, in pieces an FT232R's read-back buffer holds, each read
// back. A real adapter adds its USB round trips and its own pin clock.
void ftdiBurst(benchmark::State& state) {
  test::resetFtdiStandIn();
  FtdiPort ftdi{FtdiAdapter{}};
  if (!ftdi.open().ok()) return state.SkipWithError("the stand-in adapter refused");
  BackendPort port(ftdi);
  test::RecordingBurstObserver display;
  const auto elapsed = timeBursts(state, port, false, display);
  SimulatedChip decoded;
  const std::vector<unsigned char> pins = test::ftdiStandIn().sent();
  for (std::size_t i = 1; i < pins.size(); ++i) decoded.write(portByteOf(pins[i]));
  if (!port.ok()) return state.SkipWithError("a burst did not go out whole");
  reportAgainstFloor(state, elapsed, kLevelControlWrites, decoded, display);
  test::resetFtdiStandIn();
}

BENCHMARK(ftdiBurst)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace
}  // namespace vextral
