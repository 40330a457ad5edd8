#pragma once

#include <cstdint>

namespace vextral {

struct Settings;

// The arithmetic of a programming burst that can fault, shared by the burst
// and by the check below, so that the check says exactly what the burst does.

// 2^48 × f / fref, the tuning word before it is sent: "Division by zero" or
// "Overflow" where the quotient leaves the arithmetic.
double tuningWordFor(double f, double fref);

// floor(4095 / 10^(att/20)): "Overflow" where 10^(att/20) leaves the
// arithmetic (att >= 98641.5 dB) or the multiplier its 16 bits (att below
// about -18.06 dB).
std::int16_t oskMultiplierFor(float att);

// What would make a burst with these settings fault, in the order the burst
// meets it.
enum class ProgrammingFault {
  none,
  receiverFrequencies,  // f + fi or f - fi beyond the double range
  referenceClockZero,   // fref = 0
  frequencyBeyondClock, // f / fref at or beyond ±16384: the tuning word's range
  attenuation,          // the multiplier for att overflows
};

// Checked without sending anything. The attenuation only counts in level
// control, where its multiplier is written.
ProgrammingFault programmingFault(const Settings& settings, bool levelControl);

}  // namespace vextral
