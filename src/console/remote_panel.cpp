#include "console/remote_panel.h"

#include "console/program.h"

namespace vextral {

double RemotePanel::outputFrequencyMHz() const { return program_->settings().f; }

double RemotePanel::intermediateFrequencyMHz() const { return program_->settings().fi; }

double RemotePanel::referenceFrequencyMHz() const { return program_->settings().fref; }

bool RemotePanel::acceptsSets() const { return program_->commandLoop().atIdleWait(); }

}  // namespace vextral
