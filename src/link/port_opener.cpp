/*
 * Looks a scheme up in the port table and lets its row build the back end. A scheme without one
 * yields an UnavailablePort, whose open() reports the reason.
 */
#include "link/port_opener.h"

#include "link/port_table.h"

namespace vextral {

SystemPortOpener::SystemPortOpener(ParportDiscovery discovery) : discovery_(std::move(discovery)) {}

std::unique_ptr<PortBackend> SystemPortOpener::make(std::string_view scheme, const std::string& target) {
  const PortScheme* row = findPortScheme(scheme);
  if (row == nullptr || row->backend == nullptr) {
    return std::make_unique<UnavailablePort>("no back end " + std::string(scheme));
  }
  return row->backend(target, discovery_);
}

}  // namespace vextral
