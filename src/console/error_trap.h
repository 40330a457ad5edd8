#pragma once

namespace vextral {

class LineInput;
class TextScreen;
struct Settings;

// The one-shot error trap: armed once at start, spent by the first error.
class ErrorTrap {
 public:
  void arm() { armed_ = true; }
  // True when the trap was armed and so takes this error; it is spent now.
  bool spend() {
    const bool wasArmed = armed_;
    armed_ = false;
    return wasArmed;
  }

 private:
  bool armed_ = false;
};

// What the recovery does with the settings it finds.
enum class Recovery {
  // The defaults in place of every value but an attenuation that can be
  // programmed: one that cannot (from the file) becomes 0 as well.
  defaults,
  // Nothing changed: the fault was the save's, not the values'.
  keepValues,
};

// The recovery after the first error: the settings as the kind says, the
// message screen on whichever screen is current, and a wait for the operator.
void recoverSettings(Settings& settings, Recovery kind, TextScreen& screen, LineInput& input);

// The settings as the recovery leaves them, alone: for a run with no
// operator to tell.
void applyRecovery(Settings& settings, Recovery kind);

}  // namespace vextral
