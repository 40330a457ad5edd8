/*
 * Lets a test check which burst hooks were called, in what order and with what values. Each
 * override passes through add(), which appends one entry to calls and asks writeCount_ for the
 * count at that moment; hooks() reduces the entries to their order.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "link/burst_observer.h"

namespace vextral::test {

// Keeps every hook call, with how many port writes had been made by then.
class RecordingBurstObserver final : public BurstObserver {
 public:
  enum class Hook { burstStart, receiverFrequencies, effectiveAtt, attMax };
  struct Call {
    Hook hook;
    double first = 0;
    // Stays 0 for hooks with one value or none.
    double second = 0;
    std::size_t writesBefore = 0;
  };

  // Without a write count every call's writesBefore is 0.
  RecordingBurstObserver() : RecordingBurstObserver([] { return std::size_t{0}; }) {}
  // The function runs on every hook, so it must not be empty, and whatever it refers to must
  // outlive the recorder.
  explicit RecordingBurstObserver(std::function<std::size_t()> writeCount) : writeCount_(std::move(writeCount)) {}

  std::vector<Call> calls;

  void burstStarted(double f) override { add(Hook::burstStart, f); }
  void receiverFrequencies(double rxUpper, double rxLower) override {
    add(Hook::receiverFrequencies, rxUpper, rxLower);
  }
  void effectiveAttenuation(float effectiveAtt) override { add(Hook::effectiveAtt, effectiveAtt); }
  void attenuationAtMaximum() override { add(Hook::attMax); }

  std::vector<Hook> hooks() const {
    std::vector<Hook> out;
    for (const Call& call : calls) out.push_back(call.hook);
    return out;
  }

 private:
  void add(Hook hook, double first = 0, double second = 0) {
    calls.push_back({hook, first, second, writeCount_()});
  }

  std::function<std::size_t()> writeCount_;
};

}  // namespace vextral::test
