#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vextral {

// Which frequency the clients read and set: the synthesizer's output f, or
// the receiver frequency above (f + fi) or below (|f - fi|) it.
enum class RigFrequency { Output, Upper, Lower };

// "output", "upper" or "lower"; nothing for any other text.
std::optional<RigFrequency> parseRigFrequency(std::string_view text);

// The rig frequency in MHz for the panel's f and fi.
double rigFrequencyMHz(RigFrequency mapping, double f, double fi);

// The f that puts the rig frequency at hzText, a plain decimal number of Hz
// ("7050000", "7050000.000000", "7.05e6"). Nothing when the text is not such
// a number, or the f it asks for is outside 0 to fref / 2. The result is the
// double that typing the wanted f in MHz at the prompt gives: the decimal
// arithmetic is exact, and the one rounding is the prompt's own.
//
// For the lower frequency, the side f is on stays: f = F + fi while f >= fi,
// else f = fi - F.
std::optional<double> outputForRigHz(RigFrequency mapping, std::string_view hzText, double f, double fi,
                                     double fref);

// A frequency in MHz as Hz on the wire, rounded to `decimals` places (halves
// to even), never "-0". A value set in whole Hz reads back as the same digits.
std::string formatHz(double mhz, int decimals);

}  // namespace vextral
