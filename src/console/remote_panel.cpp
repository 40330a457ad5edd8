#include "console/remote_panel.h"

#include "console/program.h"

namespace vextral {

double RemotePanel::outputFrequencyMHz() const { return program_->settings().f; }

double RemotePanel::intermediateFrequencyMHz() const { return program_->settings().fi; }

double RemotePanel::referenceFrequencyMHz() const { return program_->settings().fref; }

float RemotePanel::attenuationDb() const { return program_->settings().att; }

bool RemotePanel::acceptsSets() const { return program_->commandLoop().atIdleWait() && program_->screenShown(); }

}  // namespace vextral
