#include "link/chip_programmer.h"

#include <cmath>

#include "common/checked_math.h"
#include "common/program_error.h"
#include "common/settings.h"
#include "link/chip_display.h"
#include "link/line_bits.h"
#include "link/programming_check.h"
#include "link/serial_link.h"

namespace vextral {

namespace {

constexpr std::int32_t kUpdateClockValue = 1 << 22;
constexpr std::int32_t kFullScale = 4095;  // 12-bit multiplier, 0 dB
constexpr float kNepersToDb = -8.6859f;

void sendRegister(SerialLink& link, std::int32_t serialAddress, std::int16_t bits, std::int32_t value) {
  std::int32_t instruction = serialAddress;
  link.shiftOut(8, instruction);
  link.shiftOut(bits, value);
}

// Signals the end of the burst however it ends, so a trace of an abandoned
// burst is complete up to the fault.
class BurstEnd {
 public:
  explicit BurstEnd(SerialLink& link) : link_(link) {}
  ~BurstEnd() { link_.endBurst(); }
  BurstEnd(const BurstEnd&) = delete;
  BurstEnd& operator=(const BurstEnd&) = delete;

 private:
  SerialLink& link_;
};

}  // namespace

ChipProgrammer::ChipProgrammer(SerialLink& link, const Settings& settings, ChipDisplay& display)
    : link_(link), settings_(settings), display_(display) {}

void ChipProgrammer::resetOutputStage() {
  controlWord = ControlWord{};
  sincOn = 0;
}

void ChipProgrammer::updateChip() {
  display_.showBurstStart(settings_.f);
  BurstEnd burstEnd(link_);

  link_.lines.cs = 0;
  link_.portWrite();
  link_.ioResetPulse();

  sendRegister(link_, kUpdateClockAddress, 32, kUpdateClockValue);
  writeControlRegister();

  const double rxUpper = checkedResult(settings_.f + settings_.fi);
  const double rxLower = std::fabs(checkedResult(settings_.f - settings_.fi));
  display_.showReceiverFrequencies(rxUpper, rxLower);

  writeTuningWord();
  if (sincOn == 0) {
    writeOskMultiplier(kOskIAddress, 0.0f);
    writeOskMultiplier(kOskQAddress, settings_.att);
  }

  link_.lines.cs = kCsBit;
  link_.portWrite();
}

void ChipProgrammer::toggleSinc() {
  if (sincOn == 0) {
    sincOn = 1;
    display_.showOutputStage(1);
    controlWord.outputStageBits = ControlWord::kInverseSinc;
  } else if (sincOn == 1) {
    sincOn = 0;
    display_.showOutputStage(0);
    controlWord.outputStageBits = ControlWord::kLevelControl;
  }
}

void ChipProgrammer::writeControlRegister() {
  sendRegister(link_, kControlRegisterAddress, 32, controlWord.value());
}

void ChipProgrammer::writeTuningWord() {
  std::int32_t instruction = kTuningWord1Address;
  link_.shiftOut(8, instruction);
  double tuningWord = tuningWordFor(settings_.f, settings_.fref);
  link_.shiftOutWide(48, tuningWord);
}

void ChipProgrammer::writeOskMultiplier(std::int32_t serialAddress, float att) {
  std::int32_t instruction = serialAddress;
  link_.shiftOut(8, instruction);

  std::int32_t multiplier = oskMultiplierFor(att);
  if (multiplier >= 1) {
    const double ratio = static_cast<double>(multiplier) / kFullScale;
    display_.showEffectiveAtt(static_cast<float>(kNepersToDb * std::log(ratio)));
  } else {
    display_.showAttMax();
  }
  link_.shiftOut(16, multiplier);
}

}  // namespace vextral
