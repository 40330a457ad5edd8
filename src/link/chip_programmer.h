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

// Computes the chip's registers from the settings and sends them in one burst.
// An arithmetic fault raises ProgramError and abandons the burst where it
// arises: chip select stays low, the lines keep the last byte written.
class ChipProgrammer {
 public:
  // Serial addresses (instruction bytes) of the registers a burst writes.
  static constexpr std::int32_t kUpdateClockAddress = 5;
  static constexpr std::int32_t kControlRegisterAddress = 7;
  static constexpr std::int32_t kTuningWord1Address = 2;
  static constexpr std::int32_t kOskIAddress = 8;
  static constexpr std::int32_t kOskQAddress = 9;

  ChipProgrammer(SerialLink& link, const Settings& settings, ChipDisplay& display);

  ControlWord controlWord;
  std::int16_t sincOn = 0;

  // What every rebuild of the main screen sets back: level control.
  void resetOutputStage();

  // One whole programming burst, chip select framing it.
  void updateChip();
  // Level control <-> inverse sinc filter; the next burst sends it.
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
