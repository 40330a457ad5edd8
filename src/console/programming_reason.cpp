/*
 * Puts into the operator's words why values cannot be programmed, with an empty string meaning
 * they can. programmingFault() makes the main decision and the functions here choose the text.
 * entryRefusal() and arrowRefusal() share programmingReason(), which words the fault around the
 * newly entered value and adds a unit note, while fileSettingsFault() names the field, since
 * nobody has just typed it.
 */
#include "console/programming_reason.h"

#include "common/settings.h"
#include "console/arrow_steps.h"
#include "console/settings_file.h"
#include "link/programming_check.h"

namespace vextral {

namespace {

// A value as the operator would type it: "0.5", not ".5".
std::string plain(double value, NumberKind kind = NumberKind::Double) {
  std::string text = formatPlain(value, kind);
  // The point is looked for after a minus sign, so "-.5" becomes "-0.5", while "12.5" stays as it
  // is.
  const std::size_t point = text[0] == '-' ? 1 : 0;
  if (text[point] == '.') text.insert(point, "0");
  return text;
}

std::string mhz(double value) { return plain(value) + " MHz"; }

const char* unitNote(ProgrammedEntry entry) {
  switch (entry) {
    case ProgrammedEntry::frequency: return " (f is in MHz)";
    case ProgrammedEntry::reference: return " (fref is in MHz)";
    case ProgrammedEntry::intermediateFrequency: return " (IF is in MHz)";
    case ProgrammedEntry::attenuation: break;
  }
  return " (att is in dB)";
}

constexpr const char* kClockAboveZero = "the reference clock must be above 0 MHz";

// Why the chip cannot be programmed with the settings, in the words of the
// entry whose value is new; empty when it can.
std::string programmingReason(ProgrammedEntry entry, const Settings& proposed) {
  // The attenuation is checked for level control, where it is used, also
  // while the inverse sinc is on: switching back would use it.
  switch (programmingFault(proposed, true)) {
    case ProgrammingFault::none:
      return "";
    case ProgrammingFault::referenceClockZero:
      return kClockAboveZero;
    case ProgrammingFault::frequencyBeyondClock:
      // With f at 7050000 and fref at 100, a newly typed clock gives "a 100 MHz clock cannot make
      // the 7050000 MHz output (fref is in MHz)"; for a typed f the sentence starts with f.
      if (entry == ProgrammedEntry::reference) {
        return "a " + mhz(proposed.fref) + " clock cannot make the " + mhz(proposed.f) + " output" + unitNote(entry);
      }
      return mhz(proposed.f) + " is beyond what a " + mhz(proposed.fref) + " clock can make" + unitNote(entry);
    case ProgrammingFault::receiverFrequencies:
      if (entry == ProgrammedEntry::intermediateFrequency) {
        return mhz(proposed.fi) + " with the output at " + mhz(proposed.f) + " is beyond the arithmetic" +
               unitNote(entry);
      }
      return mhz(proposed.f) + " with the IF at " + mhz(proposed.fi) + " is beyond the arithmetic" + unitNote(entry);
    case ProgrammingFault::attenuation:
      break;
  }
  // The unit note is the attenuation's whichever entry is being checked, because that is the value
  // at fault.
  return plain(proposed.att, NumberKind::Single) + " dB is beyond the arithmetic; from 72.3 dB on it is - max -" +
         unitNote(ProgrammedEntry::attenuation);
}

}  // namespace

std::string entryRefusal(ProgrammedEntry entry, const Settings& proposed) {
  if (entry == ProgrammedEntry::frequency && proposed.f < 0) {
    return mhz(proposed.f) + " is below what the chip can make" + unitNote(entry);
  }
  // A clock of exactly 0 passes this test and is left to programmingReason(), whose zero-clock
  // case has the same words.
  if (entry == ProgrammedEntry::reference && proposed.fref < 0) return kClockAboveZero;
  return programmingReason(entry, proposed);
}

std::string stepRefusal(double fstepKHz) {
  // Up multiplies the step by 10 before limiting it.
  if (stepUpOverflows(fstepKHz)) return plain(fstepKHz) + " kHz is too large a step (the step is in kHz)";
  return "";
}

std::string arrowRefusal(const Settings& settings, double fMHz) {
  // Works on a copy, so asking changes nothing. Going straight to programmingReason() leaves out
  // the sign test of entryRefusal(), so a negative f is not refused here for its sign alone.
  Settings proposed = settings;
  proposed.f = fMHz;
  return programmingReason(ProgrammedEntry::frequency, proposed);
}

std::string fileSettingsFault(const Settings& settings) {
  switch (programmingFault(settings, true)) {
    case ProgrammingFault::none:
      return "";
    case ProgrammingFault::referenceClockZero:
      return "reference clock 0 cannot be programmed";
    case ProgrammingFault::frequencyBeyondClock:
      return "f " + mhz(settings.f) + " is beyond what a " + mhz(settings.fref) + " clock can make";
    case ProgrammingFault::receiverFrequencies:
      return "f " + mhz(settings.f) + " with fi " + mhz(settings.fi) + " is beyond the arithmetic";
    case ProgrammingFault::attenuation:
      break;
  }
  return "attenuation " + plain(settings.att, NumberKind::Single) + " dB cannot be programmed";
}

}  // namespace vextral
