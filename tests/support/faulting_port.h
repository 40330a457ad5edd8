#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <utility>

#include "common/program_error.h"
#include "link/data_port.h"

namespace vextral::test {

// A port in front of another whose chosen bursts fail at their first write,
// as an arithmetic fault part-way through a burst does: a fault that is no
// typed value's, for the error trap. An abandoned burst ends as any other
// does.
class FaultingPort final : public DataPort {
 public:
  explicit FaultingPort(DataPort& port) : port_(port) {}

  // The bursts that fail, counted from 1 at the next burst, each at its
  // first write.
  void failBursts(std::set<int> numbers) {
    failingBursts_ = std::move(numbers);
    bursts_ = 0;
  }
  void failNextBurst() { failingBursts_.insert(bursts_ + 1); }

  void setAddress(std::int16_t lptAddr) override { port_.setAddress(lptAddr); }
  void write(std::uint8_t byte) override {
    if (!inBurst_) {
      inBurst_ = true;
      if (failingBursts_.contains(++bursts_)) {
        if (onFault) onFault();
        throw ProgramError("Overflow");
      }
    }
    port_.write(byte);
  }
  void endBurst() override {
    inBurst_ = false;
    port_.endBurst();
  }

  // Called as a burst fails, before the error is raised.
  std::function<void()> onFault;

 private:
  DataPort& port_;
  std::set<int> failingBursts_;
  int bursts_ = 0;
  bool inBurst_ = false;
};

}  // namespace vextral::test
