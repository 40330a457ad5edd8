#pragma once

#include <cstdint>

namespace vextral {

class ChipDisplay;
class SerialLink;
struct Settings;

// The AD9854 control register, in three parts.
struct ControlWord {
  static constexpr std::int32_t kPllBypass = 1 << 21;
  static constexpr std::int32_t kInternalUpdateClock = 1 << 8;
  static constexpr std::int32_t kLevelControl = 97;  // bypass inv. sinc, OSK enable, SDO active
  static constexpr std::int32_t kInverseSinc = 1;    // SDO active

  std::int32_t pllBits = kPllBypass;
  std::int32_t modeBits = kInternalUpdateClock;
  std::int32_t outputStageBits = kLevelControl;

  std::int32_t value() const { return pllBits | modeBits | outputStageBits; }
};

// Computes the chip's registers from the settings and sends them in one burst.
class ChipProgrammer {
 public:
  ChipProgrammer(SerialLink& link, const Settings& settings, ChipDisplay& display);

  ControlWord controlWord;
  std::int16_t sincOn = 0;

  // What every rebuild of the main screen sets back: level control.
  void resetOutputStage();

  void updateChip();
  void toggleSinc();

  void writeControlRegister();
  void writeTuningWord();
  void writeOskMultiplier(std::int32_t serialAddress, float att);

 private:
  SerialLink& link_;
  const Settings& settings_;
  ChipDisplay& display_;
};

}  // namespace vextral
