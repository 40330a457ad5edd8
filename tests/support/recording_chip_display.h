/*
 * Records the display hooks a test provokes, so that their order, values and place among the port
 * writes can be checked. The overrides all go through add(), which samples writeCount_ as it
 * appends to calls; hooks() gives the order alone.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "link/chip_display.h"

namespace vextral::test {

// Keeps every hook call, with how many port writes had been made by then.
class RecordingChipDisplay final : public ChipDisplay {
 public:
  enum class Hook { burstStart, receiverFrequencies, effectiveAtt, attMax, outputStage };
  struct Call {
    Hook hook;
    double first = 0;
    double second = 0;
    std::size_t writesBefore = 0;
  };

  // Without a write count every call's writesBefore is 0.
  RecordingChipDisplay() : RecordingChipDisplay([] { return std::size_t{0}; }) {}
  explicit RecordingChipDisplay(std::function<std::size_t()> writeCount) : writeCount_(std::move(writeCount)) {}

  std::vector<Call> calls;

  void showBurstStart(double f) override { add(Hook::burstStart, f); }
  void showReceiverFrequencies(double rxUpper, double rxLower) override {
    add(Hook::receiverFrequencies, rxUpper, rxLower);
  }
  // The float is widened to double unchanged, so compare first with a float value: 0.1f does not
  // equal 0.1.
  void showEffectiveAtt(float effectiveAtt) override { add(Hook::effectiveAtt, effectiveAtt); }
  void showAttMax() override { add(Hook::attMax); }
  void showOutputStage(std::int16_t sincOn) override { add(Hook::outputStage, sincOn); }

  std::vector<Hook> hooks() const {
    std::vector<Hook> out;
    for (const Call& call : calls) out.push_back(call.hook);
    return out;
  }

 private:
  void add(Hook hook, double first = 0, double second = 0) {
    // The count is taken at the time of the hook: one that comes after three writes keeps 3,
    // whatever is written later.
    calls.push_back({hook, first, second, writeCount_()});
  }

  std::function<std::size_t()> writeCount_;
};

}  // namespace vextral::test
