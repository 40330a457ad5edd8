#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "link/data_port.h"

namespace vextral::test {

// A port that keeps every byte, the address it went to and when it came.
class RecordingPort final : public DataPort {
 public:
  std::vector<std::uint8_t> bytes;
  std::vector<std::int16_t> addresses;
  std::vector<std::chrono::steady_clock::time_point> times;
  int endedBursts = 0;

  void setAddress(std::int16_t lptAddr) override { address_ = lptAddr; }
  void write(std::uint8_t byte) override {
    times.push_back(std::chrono::steady_clock::now());
    addresses.push_back(address_);
    bytes.push_back(byte);
  }
  void endBurst() override { ++endedBursts; }

 private:
  std::int16_t address_ = 0;
};

}  // namespace vextral::test
