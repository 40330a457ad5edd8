#pragma once

#include <string>
#include <string_view>

#include "ui/number_kind.h"

namespace vextral {

class TextScreen;

// A value through a mask of literal text and one field of "#" positions with
// an optional point. A Single value is the float widened to double.
std::string formatMasked(std::string_view mask, double value, NumberKind kind);

// formatMasked written at the cursor, ending the line.
void writeMasked(TextScreen& screen, std::string_view mask, double value, NumberKind kind);

}  // namespace vextral
