#pragma once

#include <string>

namespace vextral {

struct Settings;

// The entries whose typed value the chip programming uses.
enum class ProgrammedEntry { frequency, reference, intermediateFrequency, attenuation };

// Why a value typed at an entry's prompt cannot be taken, in the operator's
// words and with the unit, for instance "7050000 MHz is beyond what a
// 100 MHz clock can make (f is in MHz)"; empty when it can. proposed holds
// the settings as they would be with the value in place. A negative output
// frequency and a reference clock below 0 are refused as well: the chip
// would make another frequency than the screen shows.
std::string entryRefusal(ProgrammedEntry entry, const Settings& proposed);

// Why a step typed at its prompt cannot be taken, for instance "1D+308 kHz
// is too large a step (the step is in kHz)"; empty when it can.
std::string stepRefusal(double fstepKHz);

// Why an arrow key cannot take the output from settings.f to fMHz, for
// instance "10000010 MHz is beyond what a 100 MHz clock can make (f is in
// MHz)"; empty when it can. The sign is the arrows' own, as the step's is.
std::string arrowRefusal(const Settings& settings, double fMHz);

// Why settings read from the settings file cannot be programmed, for
// instance "reference clock 0 cannot be programmed"; empty when they can.
std::string fileSettingsFault(const Settings& settings);

}  // namespace vextral
