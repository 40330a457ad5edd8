#pragma once

#include <string>
#include <string_view>

#include "common/number_kind.h"

namespace vextral {

class TextScreen;

// A value through a mask of literal text and one field of "#" positions with
// an optional point. A Single value is the float widened to double. The value
// is first taken to 16 significant digits and rounded half up from there; a
// number too wide for the field is marked with "%", written in full when it
// lacks at most four positions, else in exponent form ("D" for a double, "E"
// for a single). Only the first run of "#" is a field; a mask without one is
// returned as it is. A value that is not finite raises "Overflow".
std::string formatMasked(std::string_view mask, double value, NumberKind kind);

// formatMasked written at the cursor, ending the line.
void writeMasked(TextScreen& screen, std::string_view mask, double value, NumberKind kind);

}  // namespace vextral
