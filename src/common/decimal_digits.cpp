#include "common/decimal_digits.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace vextral {

namespace {

constexpr int kSignificant = 16;
// Enough fraction digits in scientific form for the exact expansion of any
// double (the longest has 767 significant digits).
constexpr int kExactPrecision = 770;

void dropTrailingZeros(DecimalDigits& d) {
  while (d.digits.size() > 1 && d.digits.back() == '0') {
    d.digits.pop_back();
    ++d.exponent;
  }
}

}  // namespace

namespace {

DecimalDigits cutSignificant(const DecimalDigits& in, int keep, bool halfUp) {
  DecimalDigits out = in;
  if (static_cast<int>(out.digits.size()) > keep) {
    const bool up = halfUp && out.digits[keep] >= '5';
    out.exponent += static_cast<int>(out.digits.size()) - keep;
    out.digits.resize(keep);
    if (up) {
      int i = keep - 1;
      while (i >= 0 && out.digits[i] == '9') {
        out.digits[i] = '0';
        --i;
      }
      if (i >= 0) {
        ++out.digits[i];
      } else {
        out.digits = "1";
        out.exponent += keep;
      }
    }
  }
  dropTrailingZeros(out);
  return out;
}

}  // namespace

DecimalDigits roundSignificant(const DecimalDigits& in, int keep) { return cutSignificant(in, keep, true); }

DecimalDigits truncateSignificant(const DecimalDigits& in, int keep) { return cutSignificant(in, keep, false); }

DecimalDigits decimal16(double value) {
  char buffer[kExactPrecision + 16];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                    std::chars_format::scientific, kExactPrecision);
  // "d.ddd...e+XX": collect the mantissa digits and the power of the first.
  DecimalDigits exact;
  const char* p = buffer;
  for (; p != result.ptr && *p != 'e'; ++p) {
    if (*p != '.') exact.digits.push_back(*p);
  }
  // The buffer is not terminated after the exponent: read only its digits.
  int firstPower = 0;
  std::from_chars(p + (p[1] == '+' ? 2 : 1), result.ptr, firstPower);
  exact.exponent = firstPower - static_cast<int>(exact.digits.size()) + 1;
  return roundSignificant(exact, kSignificant);
}

}  // namespace vextral
