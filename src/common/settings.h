#pragma once

#include <cstdint>

namespace vextral {

// The five values that outlive a run in the settings file.
struct Settings {
  double f = 0;              // output frequency, MHz
  double fi = 0;             // receiver intermediate frequency, MHz
  double fref = 0;           // reference (system) clock, MHz
  float att = 0;             // requested attenuation, dB
  std::int16_t lptAddr = 0;  // parallel port base I/O address
};

}  // namespace vextral
