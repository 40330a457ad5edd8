#pragma once

#include <cstdint>

#include "common/settings.h"

namespace vextral {

// The AD9854 control register, in three parts.
struct ControlWord {
  static constexpr std::int32_t kPllBypass = 1 << 21;
  static constexpr std::int32_t kInternalUpdateClock = 1 << 8;
  // The output stage's bits.
  static constexpr std::int32_t kSdoActive = 1;
  static constexpr std::int32_t kOskEnable = 1 << 5;
  static constexpr std::int32_t kBypassInverseSinc = 1 << 6;
  static constexpr std::int32_t kLevelControl = kBypassInverseSinc | kOskEnable | kSdoActive;  // 97
  static constexpr std::int32_t kInverseSinc = kSdoActive;

  std::int32_t pllBits = kPllBypass;
  std::int32_t modeBits = kInternalUpdateClock;
  std::int32_t outputStageBits = kLevelControl;

  std::int32_t value() const { return pllBits | modeBits | outputStageBits; }
};

// How the chip's output is shaped: level control, where the attenuation
// acts, or the inverse sinc filter, where it does not.
struct OutputStage {
  ControlWord controlWord;
  std::int16_t sincOn = 0;

  // What every rebuild of the main screen sets back: level control.
  void reset() { *this = OutputStage{}; }
  // Level control <-> inverse sinc filter; the next burst sends it.
  void toggleSinc() {
    if (sincOn == 0) {
      sincOn = 1;
      controlWord.outputStageBits = ControlWord::kInverseSinc;
    } else if (sincOn == 1) {
      sincOn = 0;
      controlWord.outputStageBits = ControlWord::kLevelControl;
    }
  }
};

// What the commands change, the main screen shows and a burst sends: the
// saved settings, the frequency step and the output stage, which live only
// for the run.
struct ProgramState {
  Settings settings;
  double fstep = 0;  // kHz
  OutputStage output;
};

}  // namespace vextral
