#pragma once

namespace vextral {

// What a programming burst reports as it goes, from where it is in the
// burst (the main screen fills in its fields from it).
class BurstObserver {
 public:
  virtual ~BurstObserver() = default;
  virtual void burstStarted(double f) = 0;
  virtual void receiverFrequencies(double rxUpper, double rxLower) = 0;
  virtual void effectiveAttenuation(float effectiveAtt) = 0;
  // The attenuation is beyond what the multiplier reaches.
  virtual void attenuationAtMaximum() = 0;
};

}  // namespace vextral
