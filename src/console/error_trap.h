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

// The recovery after the first error: defaults in place, the message screen
// on whichever screen is current, and a wait for the operator.
void recoverSettings(Settings& settings, TextScreen& screen, LineInput& input);

// The defaults of the recovery alone, for a run with no operator to tell.
void applyDefaultSettings(Settings& settings);

}  // namespace vextral
