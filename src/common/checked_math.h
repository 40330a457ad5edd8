#pragma once

#include <cstdint>

namespace vextral {

// Arithmetic faults are raised where they arise, never carried on as
// infinities or NaNs. Each helper throws ProgramError("Overflow") or
// ProgramError("Division by zero").

// A double result that left the double range (or is not a number).
double checkedResult(double value);

// a / b: "Division by zero" for b == 0 with a != 0, "Overflow" for 0 / 0 or a
// quotient outside the double range.
double checkedDivide(double a, double b);

// floor(value) into a 16-bit integer; "Overflow" outside -32768..32767.
std::int16_t floorToInt16(double value);

// Nearest integer, halves to even, into a 16-bit integer; "Overflow" outside
// -32768..32767.
std::int16_t roundToInt16(double value);

}  // namespace vextral
