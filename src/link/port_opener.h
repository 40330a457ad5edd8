#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "link/parport_discovery.h"
#include "link/port_backend.h"

namespace vextral {

// How the port selector reaches real hardware; tests put a recording one in.
class PortOpener {
 public:
  virtual ~PortOpener() = default;
  // A back end of the port table's scheme ("ppdev", "direct") for target
  // (a device path, an I/O base), not yet opened.
  virtual std::unique_ptr<PortBackend> make(std::string_view scheme, const std::string& target) = 0;
};

// The real thing: each scheme's back end from its row of the port table,
// checked against what discovery reports.
class SystemPortOpener final : public PortOpener {
 public:
  explicit SystemPortOpener(ParportDiscovery discovery = ParportDiscovery());

  std::unique_ptr<PortBackend> make(std::string_view scheme, const std::string& target) override;

 private:
  ParportDiscovery discovery_;
};

}  // namespace vextral
