#pragma once

#include <string>

namespace vextral {

// A non-zero magnitude as a digit string d1 d2 ... dn times 10^exponent,
// where exponent is the power of ten of the last digit.
struct DecimalDigits {
  std::string digits;
  int exponent = 0;
};

// The exact decimal expansion of |value| rounded half up to 16 significant
// digits, trailing zeros dropped. value must be finite and non-zero.
DecimalDigits decimal16(double value);

// Rounds digits half up to at most `keep` significant digits (a carry out of
// the first digit gives "1" one power higher), trailing zeros dropped.
DecimalDigits roundSignificant(const DecimalDigits& digits, int keep);

// Cuts digits to at most `keep` significant digits, rounding toward zero,
// trailing zeros dropped.
DecimalDigits truncateSignificant(const DecimalDigits& digits, int keep);

}  // namespace vextral
