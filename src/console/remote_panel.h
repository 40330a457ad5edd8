#pragma once

#include "remote/endpoint.h"

namespace vextral {

class Program;

// The panel as remote sessions see it: the program's settings, and sets
// taken only while the command loop waits for a command on the main screen
// and the operator sees it.
// It is made before the program (the endpoints listen before anything is
// shown) and serves sessions only once attached to it.
class RemotePanel final : public SessionPanel {
 public:
  void attach(Program& program) { program_ = &program; }

  double outputFrequencyMHz() const override;
  double intermediateFrequencyMHz() const override;
  double referenceFrequencyMHz() const override;
  float attenuationDb() const override;
  bool acceptsSets() const override;
  bool programmable(const PanelCommand& command) const override;

 private:
  Program* program_ = nullptr;
};

}  // namespace vextral
