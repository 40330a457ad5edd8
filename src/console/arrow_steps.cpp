/*
 * Steps the two values the arrow keys change, and limits each result only on the side it moves
 * towards: a growing step or frequency from above, a shrinking one from below.
 */
#include "console/arrow_steps.h"

#include <cmath>

#include "common/checked_math.h"

namespace vextral {

namespace {

constexpr double kMaxStepKHz = 10000;
// The lower limit is the single-precision 0.001, for the test and the value.
constexpr double kMinStepKHz = static_cast<double>(0.001f);

}  // namespace

double stepUp(double fstepKHz) {
  // The range check comes before the cap, which would otherwise turn an infinite product into
  // 10000.
  const double fstep = checkedResult(fstepKHz * 10);
  return fstep > kMaxStepKHz ? kMaxStepKHz : fstep;
}

bool stepUpOverflows(double fstepKHz) { return !std::isfinite(fstepKHz * 10); }

double stepDown(double fstepKHz) {
  const double fstep = fstepKHz / 10;
  return fstep < kMinStepKHz ? kMinStepKHz : fstep;
}

double frequencyUp(double fMHz, double fstepKHz, double frefMHz) {
  const double f = fMHz + fstepKHz / 1000;
  return f > frefMHz / 2 ? frefMHz / 2 : f;
}

double frequencyDown(double fMHz, double fstepKHz) {
  const double f = fMHz - fstepKHz / 1000;
  return f < 0 ? 0 : f;
}

}  // namespace vextral
