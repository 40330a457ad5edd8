#pragma once

#include "link/chip_display.h"

namespace vextral {

class ChipProgrammer;
class TextScreen;
struct Settings;

// The single working view: its set-up, its full redraw, and the fields that
// a programming burst fills in as it goes.
class MainScreen : public ChipDisplay {
 public:
  MainScreen(TextScreen& screen, const Settings& settings, double& fstep, ChipProgrammer& chip);

  void setUpScreen();
  // Redraws everything and sets the step and the output stage back.
  void rebuildScreen();
  // Thirty spaces over the prompt line, where typed values are entered.
  void clearPromptLine();

  void showBurstStart(double f) override;
  void showReceiverFrequencies(double rxUpper, double rxLower) override;
  void showEffectiveAtt(float effectiveAtt) override;
  void showAttMax() override;
  void showOutputStage(std::int16_t sincOn) override;

 private:
  TextScreen& screen_;
  const Settings& settings_;
  double& fstep_;
  ChipProgrammer& chip_;
};

}  // namespace vextral
