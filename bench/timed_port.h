#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "link/data_port.h"

namespace vextral::bench {

// The bursts a TimedPort has seen, for a thread that measures another.
struct BurstTimes {
  std::atomic<long> bursts{0};
  std::atomic<long long> burstNs{0};  // first to last write of the last burst
  std::atomic<long long> allBurstsNs{0};  // the same summed over every burst
  std::atomic<long> burstWrites{0};
};

// The port, timing each burst from its first write to its last.
class TimedPort final : public DataPort {
 public:
  TimedPort(DataPort& port, BurstTimes& seen) : port_(port), seen_(seen) {}

  void setAddress(std::int16_t lptAddr) override { port_.setAddress(lptAddr); }
  void write(std::uint8_t byte) override {
    const auto now = std::chrono::steady_clock::now();
    if (writes_ == 0) first_ = now;
    last_ = now;
    ++writes_;
    port_.write(byte);
  }
  void endBurst() override {
    port_.endBurst();
    if (writes_ == 0) return;
    seen_.burstNs = std::chrono::duration_cast<std::chrono::nanoseconds>(last_ - first_).count();
    seen_.allBurstsNs += seen_.burstNs;
    seen_.burstWrites = writes_;
    ++seen_.bursts;
    writes_ = 0;
  }

 private:
  DataPort& port_;
  BurstTimes& seen_;
  std::chrono::steady_clock::time_point first_;
  std::chrono::steady_clock::time_point last_;
  long writes_ = 0;
};

}  // namespace vextral::bench
