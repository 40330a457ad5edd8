#pragma once

#include <cstdint>

#include "common/program_state.h"

namespace vextral {

class BurstObserver;
class SerialLink;

// Computes the chip's registers from the settings and the output stage and
// sends them in one burst, telling the observer what it found on the way.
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

  ChipProgrammer(SerialLink& link, const ProgramState& state, BurstObserver& observer);

  // One whole programming burst, chip select framing it.
  void updateChip();

  void writeControlRegister();
  void writeTuningWord();
  void writeOskMultiplier(std::int32_t serialAddress, float att);

 private:
  SerialLink& link_;
  const Settings& settings_;
  const OutputStage& output_;
  BurstObserver& observer_;
};

}  // namespace vextral
