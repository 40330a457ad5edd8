#pragma once

#include <cstdint>

#include "link/burst_observer.h"

namespace vextral {

class TextScreen;
struct ProgramState;

// The single working view and the only writer of its items: its set-up, its
// full redraw, the fields the commands rewrite and those a programming burst
// fills in as it goes. It shows the state; it changes none of it.
class MainScreen : public BurstObserver {
 public:
  MainScreen(TextScreen& screen, const ProgramState& state);

  void setUpScreen();
  // Redraws everything from the state; the caller has set the step and the
  // output stage back before.
  void rebuildScreen();

  // The prompt line's colour and start, where a typed value is read.
  void placePrompt();
  // Thirty spaces over the prompt line, in the colour current.
  void clearPromptLine();

  // Each field redisplayed from the state, in the value colour.
  void showFrequency();
  void showReference();
  void showIntermediateFrequency();
  void showStep();
  void showPortAddress();
  // Greyed as well while the inverse sinc is on, where it has no effect.
  void showAttenuation(std::int16_t sincOn);
  // Level control or inverse sinc, and the attenuation's note with it.
  void showOutputStage(std::int16_t sincOn);

  // The fields a burst fills in.

  void burstStarted(double f) override;
  void receiverFrequencies(double rxUpper, double rxLower) override;
  void effectiveAttenuation(float effectiveAtt) override;
  void attenuationAtMaximum() override;

 private:
  TextScreen& screen_;
  const ProgramState& state_;
};

}  // namespace vextral
