/*
 * Guards double arithmetic and narrows to 16 bits, rounding first so that toInt16 range-checks the
 * whole number.
 */
#include "common/checked_math.h"

#include <cmath>

#include "common/program_error.h"

namespace vextral {

namespace {

[[noreturn]] void overflow() { throw ProgramError("Overflow"); }

std::int16_t toInt16(double whole) {
  // Negated so that NaN, which fails both comparisons, overflows too.
  if (!(whole >= -32768.0 && whole <= 32767.0)) overflow();
  return static_cast<std::int16_t>(whole);
}

}  // namespace

double checkedResult(double value) {
  if (!std::isfinite(value)) overflow();
  return value;
}

double checkedDivide(double a, double b) {
  // Tested first, or NaN / 0 would report a division by zero.
  if (std::isnan(a) || std::isnan(b)) overflow();
  if (b == 0) {
    if (a == 0) overflow();
    throw ProgramError("Division by zero");
  }
  return checkedResult(a / b);
}

std::int16_t floorToInt16(double value) { return toInt16(std::floor(value)); }

std::int16_t roundToInt16(double value) {
  if (std::isnan(value)) overflow();
  // 32767.5 becomes 32768 and overflows; -32768.5 becomes -32768 and fits.
  return toInt16(std::nearbyint(value));  // default rounding mode: halves to even
}

}  // namespace vextral
