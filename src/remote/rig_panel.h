#pragma once

namespace vextral {

// What the rig-control server sees of the panel: the three frequencies it
// reports, and the one value a client may change. Frequencies are in MHz, the
// panel's own unit.
class RigPanel {
 public:
  virtual ~RigPanel() = default;

  virtual double outputFrequencyMHz() const = 0;        // f
  virtual double intermediateFrequencyMHz() const = 0;  // fi
  virtual double referenceFrequencyMHz() const = 0;     // fref

  // False while the operator is busy elsewhere (help pages, a prompt, a
  // message screen): a remote set would change things under their hands.
  virtual bool acceptsSets() const = 0;

  // Acts as typing f at the frequency prompt would, burst included; returns
  // once the chip has the new value. Called only with 0 <= f <= fref / 2.
  virtual void setOutputFrequencyMHz(double f) = 0;
};

}  // namespace vextral
