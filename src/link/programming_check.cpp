#include "link/programming_check.h"

#include <cmath>

#include "common/checked_math.h"
#include "common/program_error.h"
#include "common/settings.h"

namespace vextral {

namespace {

constexpr std::int32_t kFullScale = 4095;  // 12-bit multiplier, 0 dB
// The weight of the tuning word's top bit: its digit is the one that can
// leave the 16 bits a digit is held in (the serial link's shiftOutWide).
constexpr int kTuningWordTopBit = 47;

bool faults(auto&& step) {
  try {
    step();
  } catch (const ProgramError&) {
    return true;
  }
  return false;
}

}  // namespace

double tuningWordFor(double f, double fref) {
  // 2^48 × f is exact (a power of two) unless it leaves the double range.
  return checkedDivide(checkedResult(std::ldexp(f, 48)), fref);
}

// Worked in extended precision so that a large attenuation gives a multiplier
// of 0 rather than an overflow, which only comes where 10^(att/20) itself
// leaves the arithmetic.
std::int16_t oskMultiplierFor(float att) {
  const long double power = std::pow(10.0L, static_cast<long double>(att) / 20.0L);
  if (!std::isfinite(power)) throw ProgramError("Overflow");
  const long double multiplier = std::floor(static_cast<long double>(kFullScale) / power);
  if (!(multiplier <= 32767.0L)) throw ProgramError("Overflow");
  return static_cast<std::int16_t>(multiplier);
}

ProgrammingFault programmingFault(const Settings& settings, bool levelControl) {
  if (faults([&] {
        checkedResult(settings.f + settings.fi);
        checkedResult(settings.f - settings.fi);
      })) {
    return ProgrammingFault::receiverFrequencies;
  }
  if (settings.fref == 0) return ProgrammingFault::referenceClockZero;
  if (faults([&] {
        floorToInt16(tuningWordFor(settings.f, settings.fref) / std::ldexp(1.0, kTuningWordTopBit));
      })) {
    return ProgrammingFault::frequencyBeyondClock;
  }
  if (levelControl && faults([&] { oskMultiplierFor(settings.att); })) return ProgrammingFault::attenuation;
  return ProgrammingFault::none;
}

}  // namespace vextral
