#include "ui/masked_number.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/decimal_digits.h"
#include "common/program_error.h"
#include "ui/text_screen.h"

namespace vextral {

namespace {

// Beyond this many missing positions a number is shown in exponent form.
constexpr int kMaxShortOverflow = 4;

struct Mask {
  std::string_view prefix;
  std::string_view suffix;
  int integerPositions = 0;
  bool hasPoint = false;
  int fractionDigits = 0;
};

int countHashes(std::string_view text, std::size_t from) {
  std::size_t end = from;
  while (end < text.size() && text[end] == '#') ++end;
  return static_cast<int>(end - from);
}

// The first run of "#" is the field; a point belongs to it only when "#"
// positions follow. Anything after the field is literal, including a second
// field, and a mask without "#" is literal text throughout.
Mask parseMask(std::string_view mask) {
  Mask m;
  const std::size_t start = mask.find('#');
  if (start == std::string_view::npos) {
    m.prefix = mask;
    return m;
  }
  m.prefix = mask.substr(0, start);
  m.integerPositions = countHashes(mask, start);
  std::size_t end = start + m.integerPositions;
  if (end + 1 < mask.size() && mask[end] == '.' && mask[end + 1] == '#') {
    m.hasPoint = true;
    m.fractionDigits = countHashes(mask, end + 1);
    end += 1 + m.fractionDigits;
  }
  m.suffix = mask.substr(end);
  return m;
}

// A magnitude as digits times a power of ten; no digits is zero.
struct Magnitude {
  DecimalDigits d;

  bool isZero() const { return d.digits.empty(); }
  // Digits before the point (0 below 1).
  int integerDigits() const {
    return isZero() ? 0 : std::max(0, d.exponent + static_cast<int>(d.digits.size()));
  }
  char digitAt(int power) const {
    const int index = d.exponent + static_cast<int>(d.digits.size()) - 1 - power;
    return index >= 0 && index < static_cast<int>(d.digits.size()) ? d.digits[index] : '0';
  }
  std::string digits(int highPower, int lowPower) const {
    std::string out;
    for (int p = highPower; p >= lowPower; --p) out.push_back(digitAt(p));
    return out;
  }
};

// Half up at the first dropped digit, keeping the digits of 10^-places and
// above.
Magnitude roundToPlaces(const Magnitude& m, int places) {
  if (m.isZero()) return m;
  const int keep = m.d.exponent + static_cast<int>(m.d.digits.size()) + places;
  if (keep >= static_cast<int>(m.d.digits.size())) return m;
  if (keep < 0) return {};
  if (keep == 0) {
    if (m.d.digits.front() >= '5') return {DecimalDigits{"1", -places}};
    return {};
  }
  return {roundSignificant(m.d, keep)};
}

std::string exponentText(int exponent) {
  std::string out(1, exponent < 0 ? '-' : '+');
  const int magnitude = std::abs(exponent);
  if (magnitude >= 100) {
    out += '%';
  } else {
    out += static_cast<char>('0' + magnitude / 10);
  }
  out += static_cast<char>('0' + magnitude % 10);
  return out;
}

std::string exponentForm(const Mask& mask, const Magnitude& exact, bool negative, NumberKind kind) {
  const int before = std::max(1, mask.integerPositions - 1);
  const int after = mask.hasPoint ? mask.fractionDigits : 0;
  const int significant = before + after;
  DecimalDigits r = roundSignificant(exact.d, significant);
  const int padding = significant - static_cast<int>(r.digits.size());
  r.digits.append(padding, '0');
  const int exponent = r.exponent - padding + after;

  std::string out = "%";
  out += negative ? '-' : ' ';
  out.append(r.digits, 0, before);
  if (mask.hasPoint) {
    out += '.';
    out.append(r.digits, before, after);
  }
  out += kind == NumberKind::Single ? 'E' : 'D';
  out += exponentText(exponent);
  return out;
}

std::string fieldText(const Mask& mask, double value, NumberKind kind) {
  // Infinities and NaNs are faults raised where they arise; one reaching a
  // mask is one that was missed.
  if (!std::isfinite(value)) throw ProgramError("Overflow");
  const bool negative = value < 0;
  const Magnitude exact = value == 0 ? Magnitude{} : Magnitude{decimal16(value)};
  const int places = mask.hasPoint ? mask.fractionDigits : 0;
  const Magnitude rounded = roundToPlaces(exact, places);

  const int n = rounded.integerDigits();
  const int needed = n + (negative ? 1 : 0);
  const int width = mask.integerPositions;
  std::string fraction;
  if (mask.hasPoint) fraction = "." + rounded.digits(-1, -places);
  const std::string sign = negative ? "-" : "";
  const std::string integer = rounded.digits(n - 1, 0);

  if (needed <= width) {
    const int spare = width - needed;
    if (n == 0 && spare >= 1) return std::string(spare - 1, ' ') + sign + "0" + fraction;
    return std::string(spare, ' ') + sign + integer + fraction;
  }
  if (needed - width <= kMaxShortOverflow) return "%" + sign + integer + fraction;
  return exponentForm(mask, exact, negative, kind);
}

}  // namespace

std::string formatMasked(std::string_view mask, double value, NumberKind kind) {
  const Mask m = parseMask(mask);
  std::string out(m.prefix);
  if (m.integerPositions > 0) out += fieldText(m, value, kind);
  out += m.suffix;
  return out;
}

void writeMasked(TextScreen& screen, std::string_view mask, double value, NumberKind kind) {
  screen.writeLine(formatMasked(mask, value, kind));
}

}  // namespace vextral
