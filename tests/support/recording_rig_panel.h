#pragma once

#include <vector>

#include "common/program_error.h"
#include "remote/rig_panel.h"

namespace vextral::test {

// A panel with settable values that keeps every set it is given, or fails
// them as a burst's error would.
class RecordingRigPanel final : public RigPanel {
 public:
  double f = 7.0;
  double fi = 0.455;
  double fref = 300.0;
  float att = 10.0f;
  bool accepting = true;
  bool failing = false;  // sets raise "Overflow"
  std::vector<double> sets;
  std::vector<float> attenuationSets;

  double outputFrequencyMHz() const override { return f; }
  double intermediateFrequencyMHz() const override { return fi; }
  double referenceFrequencyMHz() const override { return fref; }
  float attenuationDb() const override { return att; }
  bool acceptsSets() const override { return accepting; }
  void setOutputFrequencyMHz(double value) override {
    if (failing) throw ProgramError("Overflow");
    sets.push_back(value);
    f = value;
  }
  void setAttenuationDb(float value) override {
    if (failing) throw ProgramError("Overflow");
    attenuationSets.push_back(value);
    att = value;
  }
};

}  // namespace vextral::test
