#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <variant>

#include "common/panel_command.h"
#include "support/recording_rig_panel.h"

namespace vextral::test {

// Ends a fuzz run at a broken promise, naming the target.
[[noreturn]] inline void fuzzFailure(const char* target, const char* what) {
  std::fprintf(stderr, "%s: %s\n", target, what);
  std::abort();
}

// As the chip's arithmetic has it: no multiplier from beyond about 98641 dB.
inline constexpr float kProgrammableAttenuationDb = 98641.0f;

// The panel a fuzzed session talks to: fi at 10.7 MHz, fref at 300 MHz and
// the chip's limit on the attenuation. The scene byte's bit 2 makes it refuse
// sets, bit 3 puts f at 20 MHz, on the other side of fi, instead of 7 MHz.
inline void setUpFuzzedPanel(RecordingRigPanel& panel, std::uint8_t scene) {
  panel.fi = 10.7;
  panel.maxProgrammableAttenuationDb = kProgrammableAttenuationDb;
  panel.accepting = (scene & 0x04) == 0;
  if (scene & 0x08) panel.f = 20.0;
}

// Carries a session's command out on panel; a set that a refusing panel got,
// or a value the panel could not have programmed, ends the run.
inline void carryOutChecked(RecordingRigPanel& panel, const PanelCommand& command, const char* target) {
  if (!panel.accepting) fuzzFailure(target, "a set reached a panel that takes none");
  if (const auto* set = std::get_if<SetAttenuation>(&command)) {
    if (!(set->att >= 0 && set->att <= kProgrammableAttenuationDb)) {
      fuzzFailure(target, "an attenuation that cannot be programmed");
    }
  } else {
    const double value = std::get<SetOutputFrequency>(command).fMHz;
    if (!(value >= 0 && value <= panel.fref / 2)) fuzzFailure(target, "a set outside 0 to fref / 2");
  }
  panel.carryOut(command);
}

}  // namespace vextral::test
