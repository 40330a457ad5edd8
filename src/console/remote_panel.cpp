#include "console/remote_panel.h"

#include "console/program.h"

#include <variant>

#include "common/settings.h"
#include "link/programming_check.h"

namespace vextral {

double RemotePanel::outputFrequencyMHz() const { return program_->settings().f; }

double RemotePanel::intermediateFrequencyMHz() const { return program_->settings().fi; }

double RemotePanel::referenceFrequencyMHz() const { return program_->settings().fref; }

float RemotePanel::attenuationDb() const { return program_->settings().att; }

bool RemotePanel::programmable(const PanelCommand& command) const {
  Settings proposed = program_->settings();
  if (const auto* set = std::get_if<SetOutputFrequency>(&command)) proposed.f = set->fMHz;
  if (const auto* set = std::get_if<SetAttenuation>(&command)) proposed.att = set->att;
  // The attenuation counts even with the inverse sinc on, as at its prompt:
  // switching back would use it.
  return programmingFault(proposed, true) == ProgrammingFault::none;
}

bool RemotePanel::acceptsSets() const { return program_->commandLoop().atIdleWait() && program_->screenShown(); }

}  // namespace vextral
