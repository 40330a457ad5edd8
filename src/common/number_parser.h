#pragma once

#include <cstddef>
#include <string_view>

#include "common/number_kind.h"

namespace vextral {

struct ParsedNumber {
  double value = 0;      // exact for every kind: a single or an int16 widened
  std::size_t end = 0;   // where the number and the blanks after it end
  bool atEnd = true;     // nothing follows in the text
  char next = '\0';      // the character at end, when not atEnd
};

// Reads one number from text for the wanted kind: a decimal number (blanks
// between its characters skipped, "E" or "D" exponent) or "&H" / "&O" / "&"
// digits, optionally followed by one type character "#", "!", "%", "&", "@".
// Throws ProgramError("Overflow") or ProgramError("Type mismatch").
//
// Two limits are this reader's own choice:
// - "&H" and "&O" digits worth more than 32 bits raise "Overflow", like any
//   other value too large for its notation.
// - "@" accepts what the 64-bit currency type with four decimals holds:
//   -922337203685477.5808 to 922337203685477.5807; a larger magnitude is a
//   "Type mismatch", as for "%" and "&" beyond their ranges.
ParsedNumber parseNumber(std::string_view text, NumberKind kind);

}  // namespace vextral
