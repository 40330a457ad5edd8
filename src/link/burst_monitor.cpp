/*
 * Sits between the serial link and the real port, feeding each byte to both the port and a
 * decoder. The decoder's counters run on across bursts, so endBurst() reports differences from the
 * values saved at the previous end.
 */
#include "link/burst_monitor.h"

#include "link/chip_programmer.h"

namespace vextral {

namespace {

// The multipliers are 12-bit; the chip ignores the top bits of the 16 sent.
constexpr std::uint64_t kMultiplierMask = 0x0FFF;

}  // namespace

BurstMonitor::BurstMonitor(DataPort& port) : port_(port) {}

void BurstMonitor::write(std::uint8_t byte) {
  if (!firstWrite_) firstWrite_ = Clock::now();
  // The port goes first: if it throws, the decoder does not count a byte that was not written.
  port_.write(byte);
  decoder_.write(byte);
}

void BurstMonitor::endBurst() {
  port_.endBurst();
  // Taken after the port's own endBurst(), so the duration includes any flushing done there. A
  // burst without writes reports zero.
  const Clock::time_point end = Clock::now();
  BurstReport report;
  report.tuningWord = decoder_.registerValue(ChipProgrammer::kTuningWord1Address);
  report.controlWord = static_cast<std::uint32_t>(decoder_.registerValue(ChipProgrammer::kControlRegisterAddress));
  report.oskI = static_cast<std::uint16_t>(decoder_.registerValue(ChipProgrammer::kOskIAddress) & kMultiplierMask);
  report.oskQ = static_cast<std::uint16_t>(decoder_.registerValue(ChipProgrammer::kOskQAddress) & kMultiplierMask);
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
