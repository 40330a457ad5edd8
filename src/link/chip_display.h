#pragma once

#include <cstdint>

namespace vextral {

// What a programming burst reports as it goes; the main screen shows it.
class ChipDisplay {
 public:
  virtual ~ChipDisplay() = default;
  virtual void showBurstStart(double f) = 0;
  virtual void showReceiverFrequencies(double rxUpper, double rxLower) = 0;
  virtual void showEffectiveAtt(float effectiveAtt) = 0;
  virtual void showAttMax() = 0;
  virtual void showOutputStage(std::int16_t sincOn) = 0;
};

}  // namespace vextral
