#pragma once

#include <cstdint>
#include <string>

#include "link/burst_monitor.h"

namespace vextral {

// The output frequency a tuning word gives, tuningWord x fref / 2^48 with
// fref in MHz, as Hz with six decimals (to the µHz), rounded to the nearest.
std::string outputFrequencyHz(std::uint64_t tuningWord, double fref);

// The one line that tells what the chip holds after a burst: the tuning word
// and the frequency it gives, the output stage, the burst's writes, length
// and local end time, and whether f lies above fref / 2, where the output
// aliases. Fits 80 columns, written more tightly where it must be; the end
// time is always there.
std::string chipViewLine(const BurstReport& report, double f, double fref);

}  // namespace vextral
