#include "link/burst_monitor.h"

namespace vextral {

namespace {

constexpr int kTuningWord1 = 2;
constexpr int kControlRegister = 7;
constexpr int kOskI = 8;
constexpr int kOskQ = 9;
// The multipliers are 12-bit; the chip ignores the top bits of the 16 sent.
constexpr std::uint64_t kMultiplierMask = 0x0FFF;

}  // namespace

BurstMonitor::BurstMonitor(DataPort& port) : port_(port) {}

void BurstMonitor::writeData(std::int16_t lptAddr, std::uint8_t byte) {
  if (!firstWrite_) firstWrite_ = Clock::now();
  port_.writeData(lptAddr, byte);
  decoder_.write(byte);
}

void BurstMonitor::endBurst() {
  port_.endBurst();
  const Clock::time_point end = Clock::now();
  BurstReport report;
  report.tuningWord = decoder_.registerValue(kTuningWord1);
  report.controlWord = static_cast<std::uint32_t>(decoder_.registerValue(kControlRegister));
  report.oskI = static_cast<std::uint16_t>(decoder_.registerValue(kOskI) & kMultiplierMask);
  report.oskQ = static_cast<std::uint16_t>(decoder_.registerValue(kOskQ) & kMultiplierMask);
  report.portWrites = decoder_.portWrites() - writesBefore_;
  report.duration = firstWrite_ ? end - *firstWrite_ : Clock::duration{};
  report.endedAt = std::chrono::system_clock::now();
  report.completed = decoder_.bursts() > burstsBefore_;
  writesBefore_ = decoder_.portWrites();
  burstsBefore_ = decoder_.bursts();
  firstWrite_.reset();
  if (listener_) listener_(report);
}

}  // namespace vextral
