/*
 * Programs the chip in one burst: select, reset, registers, deselect. updateChip() drives the
 * sequence over the serial link, and the observer is told of derived values between the transfers.
 * The settings and output stage are held by reference, so each burst uses their current values and
 * the program state must outlive this object.
 */
#include "link/chip_programmer.h"

#include <cmath>

#include "common/checked_math.h"
#include "common/program_error.h"
#include "common/settings.h"
#include "link/burst_observer.h"
#include "link/programming_check.h"
#include "link/serial_link.h"

namespace vextral {

namespace {

constexpr std::int32_t kUpdateClockValue = 1 << 22;
constexpr std::int32_t kFullScale = 4095;  // 12-bit multiplier, 0 dB
// This is -20 / ln 10, turning the natural logarithm of a ratio into positive decibels of
// attenuation. Multiplier 2048 of 4095 has logarithm -0.693, giving about 6.02 dB.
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

ChipProgrammer::ChipProgrammer(SerialLink& link, const ProgramState& state, BurstObserver& observer)
    : link_(link), settings_(state.settings), output_(state.output), observer_(observer) {}

void ChipProgrammer::updateChip() {
  observer_.burstStarted(settings_.f);
  // Its destructor runs at scope exit, so in a complete burst the end is signalled after
  // deselectChip(), and in an abandoned one without it.
  BurstEnd burstEnd(link_);

  link_.selectChip();
  link_.ioResetPulse();

  sendRegister(link_, kUpdateClockAddress, 32, kUpdateClockValue);
  writeControlRegister();

  // Checked in mid-burst: a fault here comes after the update clock and control registers have
  // already gone out.
  const double rxUpper = checkedResult(settings_.f + settings_.fi);
  // With fi above f the difference is negative, and its size is what counts: f = 5 and fi = 9 give
  // 4.
  const double rxLower = std::fabs(checkedResult(settings_.f - settings_.fi));
  observer_.receiverFrequencies(rxUpper, rxLower);

  writeTuningWord();
  // When sincOn is not zero, neither multiplier is sent and the observer hears nothing about
  // attenuation.
  if (output_.sincOn == 0) {
    writeOskMultiplier(kOskIAddress, 0.0f);
    writeOskMultiplier(kOskQAddress, settings_.att);
  }

  link_.deselectChip();
}

void ChipProgrammer::writeControlRegister() {
  sendRegister(link_, kControlRegisterAddress, 32, output_.controlWord.value());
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
  // The logarithm of zero is not finite, so a multiplier below 1 is reported as the maximum
  // instead. The reported figure comes from the whole-number multiplier and can differ slightly
  // from the requested attenuation. Both cases still send the multiplier.
  if (multiplier >= 1) {
    const double ratio = static_cast<double>(multiplier) / kFullScale;
    observer_.effectiveAttenuation(static_cast<float>(kNepersToDb * std::log(ratio)));
  } else {
    observer_.attenuationAtMaximum();
  }
  link_.shiftOut(16, multiplier);
}

}  // namespace vextral
