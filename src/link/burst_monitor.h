#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "link/data_port.h"
#include "link/simulated_chip.h"

namespace vextral {

// What the chip holds after a burst, read back from the bytes that went to
// the port rather than from what the program meant to send.
struct BurstReport {
  std::uint64_t tuningWord = 0;   // frequency tuning word 1, 48 bits
  std::uint32_t controlWord = 0;  // the control register
  std::uint16_t oskI = 0;         // the 12 bits of each output-shaped-keying
  std::uint16_t oskQ = 0;         // multiplier that the chip uses
  long long portWrites = 0;       // bytes the burst wrote
  std::chrono::nanoseconds duration{};  // from its first write to its end
  std::chrono::system_clock::time_point endedAt;
  bool completed = false;  // chip select went high again: no fault cut it off
};

// Passes every byte on to the port and decodes it as the chip does; at the
// end of each burst it reports the chip's registers and the burst itself.
class BurstMonitor final : public DataPort {
 public:
  using Listener = std::function<void(const BurstReport&)>;

  explicit BurstMonitor(DataPort& port);

  void setAddress(std::int16_t lptAddr) override { port_.setAddress(lptAddr); }
  void write(std::uint8_t byte) override;
  void endBurst() override;

  // Called at the end of every burst, also of one a fault abandoned, from
  // where the burst ends; it must not throw.
  void onBurstEnd(Listener listener) { listener_ = std::move(listener); }

 private:
  using Clock = std::chrono::steady_clock;

  DataPort& port_;
  SimulatedChip decoder_;
  long long writesBefore_ = 0;
  long long burstsBefore_ = 0;
  std::optional<Clock::time_point> firstWrite_;
  Listener listener_;
};

}  // namespace vextral
