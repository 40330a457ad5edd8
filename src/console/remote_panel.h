#pragma once

#include "remote/rig_panel.h"

namespace vextral {

class Program;

// The panel as rig-control clients see it: the program's settings, and sets
// carried out by the command loop as a typed frequency would be, only while
// the loop waits for a command on the main screen and the operator sees it.
// It is made before the program (the server listens before anything is
// shown) and serves clients only once attached to it.
class RemotePanel final : public RigPanel {
 public:
  void attach(Program& program) { program_ = &program; }

  double outputFrequencyMHz() const override;
  double intermediateFrequencyMHz() const override;
  double referenceFrequencyMHz() const override;
  float attenuationDb() const override;
  bool acceptsSets() const override;
  void setOutputFrequencyMHz(double f) override;
  void setAttenuationDb(float att) override;

 private:
  Program* program_ = nullptr;
};

}  // namespace vextral
