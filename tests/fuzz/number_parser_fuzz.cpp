// parseNumber on arbitrary text, for all three kinds. Every text gives a
// finite value of its kind or the message "Overflow" or "Type mismatch"; the
// kinds agree with each other (a single and an int16 are the double rounded
// the way the hardware and the integer conversion round it), and a plain
// decimal number agrees with the C library's correctly rounded strtod and
// takes exactly the type characters that fit it.
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "common/number_kind.h"
#include "common/number_parser.h"
#include "common/program_error.h"

namespace {

using vextral::NumberKind;
using vextral::ParsedNumber;
using vextral::ProgramError;

[[noreturn]] void fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "parseNumber: %s for \"%.*s\"\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

struct Outcome {
  std::optional<ParsedNumber> parsed;
  std::string error;
};

Outcome parse(std::string_view text, NumberKind kind) {
  try {
    return {vextral::parseNumber(text, kind), {}};
  } catch (const ProgramError& error) {
    if (error.what() != std::string_view("Overflow") && error.what() != std::string_view("Type mismatch")) {
      fail(error.what(), text);
    }
    return {std::nullopt, error.what()};
  }
}

void checkPosition(const ParsedNumber& p, std::string_view text) {
  if (p.end > text.size()) fail("end beyond the text", text);
  if (p.atEnd != (p.end == text.size())) fail("atEnd disagrees with end", text);
  if (p.next != (p.atEnd ? '\0' : text[p.end])) fail("next is not the character at end", text);
  // The blanks after the number belong to it.
  if (!p.atEnd && (p.next == ' ' || p.next == '\t' || p.next == '\n')) fail("end stops at a blank", text);
  if (!std::isfinite(p.value)) fail("value not finite", text);
}

bool samePosition(const ParsedNumber& a, const ParsedNumber& b) {
  return a.end == b.end && a.atEnd == b.atEnd && a.next == b.next;
}

// The same value again from only the part of the text that parseNumber said
// it read.
void checkPrefix(const ParsedNumber& p, std::string_view text, NumberKind kind) {
  const Outcome again = parse(text.substr(0, p.end), kind);
  if (!again.parsed || again.parsed->value != p.value || !again.parsed->atEnd) {
    fail("the text up to end reads differently", text);
  }
}

// A decimal number, written without blanks, and at most a type character
// after it.
struct PlainDecimal {
  std::string forStrtod;  // digits past the 19th significant one zeroed, "e" for "D"
  bool negative = false;
  std::string wholeDigits;     // before the point
  std::string fractionDigits;  // after it
  bool point = false;
  bool exponent = false;
  char type = '\0';
};

std::optional<PlainDecimal> plainDecimal(std::string_view text) {
  PlainDecimal d;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    d.negative = text[i] == '-';
    d.forStrtod += text[i++];
  }
  int significant = 0;
  for (; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch >= '0' && ch <= '9') {
      (d.point ? d.fractionDigits : d.wholeDigits) += ch;
      if (significant > 0 || ch != '0') ++significant;
      d.forStrtod += significant > 19 ? '0' : ch;
    } else if (ch == '.' && !d.point) {
      d.point = true;
      d.forStrtod += ch;
    } else {
      break;
    }
  }
  if (d.wholeDigits.empty() && d.fractionDigits.empty()) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
    d.exponent = true;
    d.forStrtod += 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) d.forStrtod += text[i++];
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) d.forStrtod += text[i];
  }
  if (i + 1 == text.size() && std::string_view("#!%&@").find(text[i]) != std::string_view::npos) {
    d.type = text[i++];
  }
  if (i != text.size()) return std::nullopt;
  return d;
}

std::string withoutLeadingZeros(const std::string& digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? std::string() : digits.substr(first);
}

// A whole number written without point or exponent, within [low, high].
bool wholeWithin(const PlainDecimal& d, long long low, long long high) {
  if (d.point || d.exponent) return false;
  const std::string digits = withoutLeadingZeros(d.wholeDigits);
  if (digits.size() > 18) return false;
  const long long magnitude = digits.empty() ? 0 : std::stoll(digits);
  const long long value = d.negative ? -magnitude : magnitude;
  return value >= low && value <= high;
}

// What the 64-bit currency type holds: up to four decimals, up to
// 922337203685477.5807 (and .5808 below zero).
bool fitsCurrency(const PlainDecimal& d) {
  if (d.exponent || d.fractionDigits.size() > 4) return false;
  const std::string units =
      withoutLeadingZeros(d.wholeDigits + d.fractionDigits + std::string(4 - d.fractionDigits.size(), '0'));
  if (units.size() != 19) return units.size() < 19;
  return units <= (d.negative ? "9223372036854775808" : "9223372036854775807");
}

bool typeAccepted(const PlainDecimal& d) {
  switch (d.type) {
    case '%': return wholeWithin(d, INT16_MIN, INT16_MAX);
    case '&': return wholeWithin(d, INT32_MIN, INT32_MAX);
    case '@': return fitsCurrency(d);
    default: return true;  // none, "#" or "!"
  }
}

void checkAgainstStrtod(std::string_view text, const Outcome& asDouble) {
  const auto plain = plainDecimal(text);
  if (!plain) return;
  if (!typeAccepted(*plain)) {
    if (asDouble.error != "Type mismatch") fail("a type character that does not fit accepted", text);
    return;
  }
  errno = 0;
  const double expected = std::strtod(plain->forStrtod.c_str(), nullptr);
  if (errno == ERANGE && std::isinf(expected)) {
    if (asDouble.error != "Overflow") fail("no Overflow beyond the double range", text);
    return;
  }
  if (!asDouble.parsed) fail("a plain decimal number refused", text);
  if (!asDouble.parsed->atEnd) fail("a plain decimal number not read whole", text);
  if (asDouble.parsed->value != expected) fail("not the nearest double", text);
}

void checkKinds(std::string_view text) {
  const Outcome d = parse(text, NumberKind::Double);
  const Outcome s = parse(text, NumberKind::Single);
  const Outcome i = parse(text, NumberKind::Int16);

  if (!d.parsed) {
    // A refusal of the text itself, or a number beyond every range.
    if (s.error != d.error || i.error != d.error) fail("kinds disagree on a refused text", text);
    checkAgainstStrtod(text, d);
    return;
  }
  checkPosition(*d.parsed, text);
  checkPrefix(*d.parsed, text, NumberKind::Double);
  checkAgainstStrtod(text, d);
  const double value = d.parsed->value;

  const float nearestSingle = static_cast<float>(value);
  if (std::isinf(nearestSingle)) {
    if (s.error != "Overflow") fail("no Overflow beyond the single range", text);
  } else {
    if (!s.parsed) fail("single refused a value in range", text);
    if (s.parsed->value != static_cast<double>(nearestSingle)) fail("single is not the nearest float", text);
    if (!samePosition(*s.parsed, *d.parsed)) fail("single ends elsewhere", text);
  }

  const double nearestInteger = std::nearbyint(value);  // halves to even
  if (nearestInteger < INT16_MIN || nearestInteger > INT16_MAX) {
    if (i.error != "Overflow") fail("no Overflow beyond the int16 range", text);
  } else {
    if (!i.parsed) fail("int16 refused a value in range", text);
    if (i.parsed->value != nearestInteger) fail("int16 is not the nearest integer", text);
    if (!samePosition(*i.parsed, *d.parsed)) fail("int16 ends elsewhere", text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  checkKinds(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
