#pragma once

#include <cstddef>
#include <string_view>

#include "ui/number_kind.h"

namespace vextral {

struct ParsedNumber {
  double value = 0;      // exact for every kind: a single or an int16 widened
  std::size_t end = 0;   // where the number and the blanks after it end
  bool atEnd = true;     // nothing follows in the text
  char next = '\0';      // the character at end, when not atEnd
};

// Reads one number from text for the wanted kind. Throws
// ProgramError("Overflow") or ProgramError("Type mismatch").
ParsedNumber parseNumber(std::string_view text, NumberKind kind);

}  // namespace vextral
