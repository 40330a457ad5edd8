#pragma once

#include "common/settings.h"

namespace vextral {

// What the commands change and the main screen shows: the saved settings and
// the frequency step, which lives only for the run.
struct ProgramState {
  Settings settings;
  double fstep = 0;  // kHz
};

}  // namespace vextral
