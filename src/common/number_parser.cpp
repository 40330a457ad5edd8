#include "common/number_parser.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "common/checked_math.h"
#include "common/program_error.h"

namespace vextral {

namespace {

// Digits beyond these still count for the magnitude but not for the value.
constexpr std::size_t kSignificantDigits = 19;
// Far beyond the power of ten of any finite value; larger written exponents
// saturate here.
constexpr std::int64_t kExponentLimit = 1'000'000'000;
// Outside these powers of ten of the first digit a value is certainly above
// the largest double or below half the smallest denormal.
constexpr std::int64_t kLargestPower = 309;
constexpr std::int64_t kSmallestPower = -400;

[[noreturn]] void overflow() { throw ProgramError("Overflow"); }
[[noreturn]] void typeMismatch() { throw ProgramError("Type mismatch"); }

bool isOuterBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool isInnerBlank(char c) { return isOuterBlank(c) || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int octalValue(char c) { return c >= '0' && c <= '7' ? c - '0' : -1; }

// What was read of the number, before it is converted to its kind.
struct Scanned {
  bool found = false;
  bool negative = false;
  // Decimal form: value = digits x 10^exponent, digits without leading zeros.
  std::string digits;
  std::int64_t exponent = 0;  // power of ten of the last kept digit
  bool hasPoint = false;
  bool hasExponent = false;
  std::size_t decimals = 0;  // digits written after the point
  // "&" form.
  bool based = false;
  std::uint32_t bits = 0;
};

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  Scanned scan() {
    skipOuterBlanks();
    if (pos_ < text_.size() && text_[pos_] == '&') {
      scanBased();
    } else {
      scanDecimal();
    }
    if (number_.found && pos_ < text_.size()) checkTypeCharacter(text_[pos_]);
    skipOuterBlanks();
    return number_;
  }

  std::size_t position() const { return pos_; }

 private:
  void skipOuterBlanks() {
    while (pos_ < text_.size() && isOuterBlank(text_[pos_])) ++pos_;
  }

  // The index of the next character of a decimal number, blanks skipped.
  std::size_t nextInner() const {
    std::size_t q = pos_;
    while (q < text_.size() && isInnerBlank(text_[q])) ++q;
    return q;
  }

  // Whether the next character of the decimal number is one of `wanted`;
  // if so it is consumed and returned.
  std::optional<char> take(std::string_view wanted, bool skipBlanks = true) {
    const std::size_t q = skipBlanks ? nextInner() : pos_;
    if (q >= text_.size() || wanted.find(text_[q]) == std::string_view::npos) {
      return std::nullopt;
    }
    pos_ = q + 1;
    return text_[q];
  }

  void scanBased() {
    number_.found = true;
    number_.based = true;
    ++pos_;
    int base = 8;
    if (pos_ < text_.size() && (text_[pos_] == 'H' || text_[pos_] == 'h')) {
      base = 16;
      ++pos_;
    } else if (pos_ < text_.size() && (text_[pos_] == 'O' || text_[pos_] == 'o')) {
      ++pos_;
    }
    std::uint64_t value = 0;
    for (; pos_ < text_.size(); ++pos_) {
      const int digit = base == 16 ? hexValue(text_[pos_]) : octalValue(text_[pos_]);
      if (digit < 0) break;
      value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
      if (value > UINT32_MAX) overflow();
    }
    number_.bits = static_cast<std::uint32_t>(value);
  }

  void scanDecimal() {
    // The first character is where the leading blanks ended; blanks are
    // skipped only between the characters of the number.
    if (auto sign = take("+-", false)) {
      number_.found = true;
      number_.negative = *sign == '-';
    }
    bool sawDigit = false;
    for (;;) {
      const std::size_t q = number_.found ? nextInner() : pos_;
      if (q >= text_.size()) break;
      const char c = text_[q];
      if (isDigit(c)) {
        addDigit(c);
        sawDigit = true;
      } else if (c == '.' && !number_.hasPoint) {
        number_.hasPoint = true;
      } else {
        break;
      }
      number_.found = true;
      pos_ = q + 1;
    }
    if (sawDigit && take("EeDd")) scanExponent();
  }

  void addDigit(char c) {
    if (number_.hasPoint) ++number_.decimals;
    if (number_.digits.empty() && c == '0') {
      if (number_.hasPoint) --number_.exponent;
      return;
    }
    if (number_.digits.size() < kSignificantDigits) {
      number_.digits.push_back(c);
      if (number_.hasPoint) --number_.exponent;
    } else if (!number_.hasPoint) {
      ++number_.exponent;
    }
  }

  void scanExponent() {
    number_.hasExponent = true;
    const bool negative = take("+-") == '-';
    std::int64_t written = 0;
    while (auto digit = take("0123456789")) {
      written = std::min(written * 10 + (*digit - '0'), kExponentLimit);
    }
    number_.exponent += negative ? -written : written;
  }

  // The whole value of a number written without point or exponent, when it
  // has at most 18 digits (more lie outside every range asked about).
  std::optional<std::int64_t> writtenWhole() const {
    if (number_.hasPoint || number_.hasExponent) return std::nullopt;
    if (number_.digits.size() + static_cast<std::size_t>(number_.exponent) > 18) {
      return std::nullopt;
    }
    const std::int64_t magnitude = number_.digits.empty() ? 0 : std::stoll(number_.digits);
    return number_.negative ? -magnitude : magnitude;
  }

  bool fitsCurrency() const {
    if (number_.hasExponent || number_.decimals > 4) return false;
    if (number_.digits.empty()) return true;
    // The value in units of 10^-4 is the digits followed by zeros.
    const std::int64_t length =
        static_cast<std::int64_t>(number_.digits.size()) + number_.exponent + 4;
    if (length != 19) return length < 19;
    const std::string scaled =
        number_.digits + std::string(static_cast<std::size_t>(number_.exponent + 4), '0');
    return scaled <= (number_.negative ? "9223372036854775808" : "9223372036854775807");
  }

  void checkTypeCharacter(char c) {
    bool accepted = true;
    switch (c) {
      case '#':
      case '!':
        break;
      case '%':
        if (number_.based) {
          accepted = number_.bits <= 0xFFFF;
        } else {
          const auto whole = writtenWhole();
          accepted = whole && *whole >= INT16_MIN && *whole <= INT16_MAX;
        }
        break;
      case '&':
        if (!number_.based) {
          const auto whole = writtenWhole();
          accepted = whole && *whole >= INT32_MIN && *whole <= INT32_MAX;
        }
        break;
      case '@':
        accepted = number_.based || fitsCurrency();
        break;
      default:
        return;
    }
    if (!accepted) typeMismatch();
    ++pos_;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  Scanned number_;
};

// The decimal value rounded correctly to the nearest double. Zero has no
// sign here, so "-0" or an underflow reads as plain 0.
double decimalValue(const Scanned& number) {
  double magnitude = 0;
  if (!number.digits.empty()) {
    const std::int64_t leadingPower =
        number.exponent + static_cast<std::int64_t>(number.digits.size()) - 1;
    if (leadingPower > kLargestPower) overflow();
    if (leadingPower >= kSmallestPower) {
      const std::string text = number.digits + 'e' + std::to_string(number.exponent);
      const auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude);
      // Out of range is either side: above the largest double, or so small
      // that it rounds to zero, which is no error.
      if (result.ec == std::errc::result_out_of_range) {
        if (leadingPower > 0) overflow();
        magnitude = 0;
      }
    }
  }
  return number.negative && magnitude != 0 ? -magnitude : magnitude;
}

double basedValue(std::uint32_t bits) {
  if (bits <= 0xFFFF) return static_cast<std::int16_t>(static_cast<std::uint16_t>(bits));
  return static_cast<std::int32_t>(bits);
}

// The nearest single, widened back; "Overflow" when that is beyond the
// largest single.
double toSingle(double value) {
  // Half a unit in the last place above the largest single rounds up to
  // infinity (the tie goes to the even neighbour, which is 2^128).
  constexpr double kRoundsToInfinity = static_cast<double>(FLT_MAX) + 0x1p103;
  const double magnitude = std::fabs(value);
  if (magnitude >= kRoundsToInfinity) overflow();
  if (magnitude > FLT_MAX) return std::copysign(static_cast<double>(FLT_MAX), value);
  return static_cast<float>(value);
}

}  // namespace

ParsedNumber parseNumber(std::string_view text, NumberKind kind) {
  Scanner scanner(text);
  const Scanned number = scanner.scan();
  const double value = number.based ? basedValue(number.bits) : decimalValue(number);

  ParsedNumber parsed;
  switch (kind) {
    case NumberKind::Double:
      parsed.value = value;
      break;
    case NumberKind::Single:
      parsed.value = toSingle(value);
      break;
    case NumberKind::Int16:
      parsed.value = roundToInt16(value);
      break;
  }
  parsed.end = scanner.position();
  parsed.atEnd = parsed.end == text.size();
  parsed.next = parsed.atEnd ? '\0' : text[parsed.end];
  return parsed;
}

}  // namespace vextral
