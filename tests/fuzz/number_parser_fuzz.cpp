// parseNumber on arbitrary text, for all three kinds. Every text gives a
// finite value of its kind or the message "Overflow" or "Type mismatch"; the
// kinds agree with each other (a single and an int16 are the double rounded
// the way the hardware and the integer conversion round it), and a plain
// decimal number agrees with the C library's correctly rounded strtod.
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

#include "common/program_error.h"
#include "ui/number_kind.h"
#include "ui/number_parser.h"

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

// A decimal number and nothing else, written without blanks: returned as a
// text strtod reads, with the digits past the 19th significant one zeroed
// and a "D" exponent written as "e"; nothing when the text is another form.
std::optional<std::string> plainDecimal(std::string_view text) {
  std::string c;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) c += text[i++];
  int significant = 0;
  int mantissaDigits = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch >= '0' && ch <= '9') {
      ++mantissaDigits;
      if (significant > 0 || ch != '0') ++significant;
      c += significant > 19 ? '0' : ch;
    } else if (ch == '.' && !point) {
      point = true;
      c += ch;
    } else {
      break;
    }
  }
  if (mantissaDigits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
    c += 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) c += text[i++];
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) c += text[i];
  }
  if (i != text.size()) return std::nullopt;
  return c;
}

void checkAgainstStrtod(std::string_view text, const Outcome& asDouble) {
  const auto plain = plainDecimal(text);
  if (!plain) return;
  errno = 0;
  const double expected = std::strtod(plain->c_str(), nullptr);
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
