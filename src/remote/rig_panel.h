#pragma once

namespace vextral {

// From here on 10^(att / 20), which the chip's multiplier is worked from,
// leaves the range of the arithmetic.
inline constexpr float kLargestRemoteAttenuationDb = 98640.0f;

// What the rig-control server sees of the panel: the three frequencies and
// the attenuation it reports, and the two values a client may change.
// Frequencies are in MHz and the attenuation in dB, the panel's own units.
class RigPanel {
 public:
  virtual ~RigPanel() = default;

  virtual double outputFrequencyMHz() const = 0;        // f
  virtual double intermediateFrequencyMHz() const = 0;  // fi
  virtual double referenceFrequencyMHz() const = 0;     // fref
  virtual float attenuationDb() const = 0;              // att

  // False while the operator is busy elsewhere (help pages, a prompt, a
  // message screen): a remote set would change things under their hands.
  virtual bool acceptsSets() const = 0;

  // Acts as typing f at the frequency prompt would, burst included; returns
  // once the chip has the new value. Called only with 0 <= f <= fref / 2.
  virtual void setOutputFrequencyMHz(double f) = 0;
  // Acts as typing att at the attenuation prompt would, burst included.
  // Called only with 0 <= att <= kLargestRemoteAttenuationDb.
  virtual void setAttenuationDb(float att) = 0;
};

}  // namespace vextral
