#include "remote/rig_frequency.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vextral {

namespace {

// A decimal number as written: the value is (-1 if negative) x digits x
// 10^exponent. digits has no leading or trailing zeros; it is empty for zero.
struct Decimal {
  bool negative = false;
  std::string digits;
  std::int64_t exponent = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// [+-]digits[.digits][e[+-]digits], at least one mantissa digit. The exponent
// saturates far beyond any double, so a silly one cannot overflow.
std::optional<Decimal> parseDecimal(std::string_view text, bool allowMinus) {
  constexpr std::int64_t kExponentLimit = 1'000'000;
  Decimal number;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || (allowMinus && text[i] == '-'))) {
    number.negative = text[i] == '-';
    ++i;
  }
  bool anyDigit = false;
  std::int64_t fractionDigits = 0;
  for (bool fraction = false; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !fraction) {
      fraction = true;
      continue;
    }
    if (!isDigit(c)) break;
    anyDigit = true;
    if (fraction) ++fractionDigits;
    // A leading zero, before or after the point, only moves the exponent.
    if (!number.digits.empty() || c != '0') number.digits += c;
  }
  if (!anyDigit) return std::nullopt;
  std::int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    if (i == text.size() || !isDigit(text[i])) return std::nullopt;
    for (; i < text.size() && isDigit(text[i]); ++i) {
      exponent = std::min(exponent * 10 + (text[i] - '0'), kExponentLimit);
    }
    if (negativeExponent) exponent = -exponent;
  }
  if (i != text.size()) return std::nullopt;
  // Digits dropped as leading zeros after the point still count as places.
  number.exponent = exponent - fractionDigits;
  while (!number.digits.empty() && number.digits.back() == '0') {
    number.digits.pop_back();
    ++number.exponent;
  }
  if (number.digits.empty()) number = Decimal{};
  return number;
}

// The double nearest to the decimal value, as the prompt's reader rounds it.
double toDouble(const Decimal& number) {
  if (number.digits.empty()) return 0;
  const std::int64_t leadingPower = number.exponent + static_cast<std::int64_t>(number.digits.size()) - 1;
  double magnitude = 0;
  if (leadingPower > 400) {
    magnitude = std::numeric_limits<double>::infinity();
  } else if (leadingPower >= -400) {
    const std::string text = number.digits + 'e' + std::to_string(number.exponent);
    const auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (result.ec == std::errc::result_out_of_range) {
      magnitude = leadingPower > 0 ? std::numeric_limits<double>::infinity() : 0;
    }
  }
  return number.negative ? -magnitude : magnitude;
}

// The shortest decimal that reads back as value: what the operator typed
// for it, or what the settings file holds.
std::optional<Decimal> shortestDecimal(double value) {
  std::array<char, 64> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  return parseDecimal(std::string_view(text.data(), static_cast<std::size_t>(result.ptr - text.data())), true);
}

// A decimal as a signed 64-bit mantissa and a power of ten.
struct Scaled {
  std::int64_t mantissa = 0;
  std::int64_t exponent = 0;
};

std::optional<Scaled> toScaled(const Decimal& number) {
  if (number.digits.size() > 18) return std::nullopt;
  Scaled scaled{0, number.exponent};
  for (const char c : number.digits) scaled.mantissa = scaled.mantissa * 10 + (c - '0');
  if (number.negative) scaled.mantissa = -scaled.mantissa;
  return scaled;
}

bool scaleDown(Scaled& value, std::int64_t exponent) {
  for (; value.exponent > exponent; --value.exponent) {
    if (__builtin_mul_overflow(value.mantissa, 10, &value.mantissa)) return false;
  }
  return true;
}

// a + b, computed exactly in decimal and rounded once; in double arithmetic
// only when the digits do not fit 64 bits, which no sensible frequency needs.
double exactSum(const Decimal& a, double b) {
  const auto left = toScaled(a);
  const auto rightDecimal = shortestDecimal(b);
  const auto right = rightDecimal ? toScaled(*rightDecimal) : std::nullopt;
  if (left && right) {
    Scaled x = *left;
    Scaled y = *right;
    const std::int64_t exponent = std::min(x.exponent, y.exponent);
    std::int64_t sum = 0;
    if (scaleDown(x, exponent) && scaleDown(y, exponent) && !__builtin_add_overflow(x.mantissa, y.mantissa, &sum)) {
      Decimal result;
      result.negative = sum < 0;
      // The magnitude of a 64-bit value, without negating the most negative.
      const std::uint64_t magnitude = sum < 0 ? 0 - static_cast<std::uint64_t>(sum) : static_cast<std::uint64_t>(sum);
      if (magnitude != 0) result.digits = std::to_string(magnitude);
      result.exponent = exponent;
      return toDouble(result);
    }
  }
  return toDouble(a) + b;
}

Decimal negated(Decimal number) {
  number.negative = !number.negative;
  return number;
}

}  // namespace

std::optional<RigFrequency> parseRigFrequency(std::string_view text) {
  if (text == "output") return RigFrequency::Output;
  if (text == "upper") return RigFrequency::Upper;
  if (text == "lower") return RigFrequency::Lower;
  return std::nullopt;
}

double rigFrequencyMHz(RigFrequency mapping, double f, double fi) {
  switch (mapping) {
    case RigFrequency::Output:
      return f;
    case RigFrequency::Upper:
      return f + fi;
    case RigFrequency::Lower:
      return std::fabs(f - fi);
  }
  return f;
}

std::optional<double> outputForRigHz(RigFrequency mapping, std::string_view hzText, double f, double fi,
                                     double fref) {
  auto wanted = parseDecimal(hzText, false);
  if (!wanted) return std::nullopt;
  wanted->exponent -= 6;  // Hz to MHz, exactly
  double result = 0;
  switch (mapping) {
    case RigFrequency::Output:
      result = toDouble(*wanted);
      break;
    case RigFrequency::Upper:
      result = exactSum(*wanted, -fi);
      break;
    case RigFrequency::Lower:
      result = f >= fi ? exactSum(*wanted, fi) : exactSum(negated(*wanted), fi);
      break;
  }
  // Written so that a NaN fails too.
  if (!(result >= 0 && result <= fref / 2)) return std::nullopt;
  return result;
}

std::string formatHz(double mhz, int decimals) {
  std::array<char, 400> text{};
  const auto result =
      std::to_chars(text.data(), text.data() + text.size(), mhz * 1e6, std::chars_format::fixed, decimals);
  std::string hz(text.data(), result.ptr);
  if (hz.size() > 1 && hz[0] == '-' && hz.find_first_not_of("0.", 1) == std::string::npos) hz.erase(0, 1);
  return hz;
}

}  // namespace vextral
