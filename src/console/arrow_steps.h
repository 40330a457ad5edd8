#pragma once

namespace vextral {

// The arithmetic of the arrow keys, shared by the keys and by the step
// prompt's check, so that the check says exactly what the keys do.

// Up: fstep × 10, at most 10000 kHz; "Overflow" where the product leaves
// the double range.
double stepUp(double fstepKHz);
bool stepUpOverflows(double fstepKHz);

// Down: fstep / 10, at least 0.001 kHz.
double stepDown(double fstepKHz);

// Right: f + fstep / 1000, at most fref / 2. Neither arrow's sum leaves the
// double range: a step Up can multiply is below a tenth of the largest
// double, and an output the chip can be programmed with below 2^-48 of it.
double frequencyUp(double fMHz, double fstepKHz, double frefMHz);

// Left: f - fstep / 1000, at least 0.
double frequencyDown(double fMHz, double fstepKHz);

}  // namespace vextral
