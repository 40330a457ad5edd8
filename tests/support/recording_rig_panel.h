#pragma once

#include <vector>

#include "remote/rig_panel.h"

namespace vextral::test {

// A panel with settable frequencies that keeps every set it is given.
class RecordingRigPanel final : public RigPanel {
 public:
  double f = 7.0;
  double fi = 0.455;
  double fref = 300.0;
  bool accepting = true;
  std::vector<double> sets;

  double outputFrequencyMHz() const override { return f; }
  double intermediateFrequencyMHz() const override { return fi; }
  double referenceFrequencyMHz() const override { return fref; }
  bool acceptsSets() const override { return accepting; }
  void setOutputFrequencyMHz(double value) override {
    sets.push_back(value);
    f = value;
  }
};

}  // namespace vextral::test
