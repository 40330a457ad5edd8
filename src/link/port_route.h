#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "link/parport_discovery.h"
#include "link/port_backend.h"

namespace vextral {

// Something the operator should know about the port, with the port line as
// it stands after it.
struct PortEvent {
  enum class Kind {
    chosen,         // a port, or the simulated chip, takes the bytes from now on
    refused,        // the port asked for refused to open: nothing is written to it
    writeFailed,    // a byte did not reach the port (shown once: the chip's state is unknown)
    releaseFailed,  // a port being given up did not let go
    traceFailed,    // the trace is incomplete
  };
  Kind kind;
  std::string text;      // the event in one line
  std::string portLine;  // the port line after it
};

// What a route may do while it chooses where the bytes go. Exactly one of
// take's success, simulate or refuse ends a choice.
class PortChooser {
 public:
  virtual ~PortChooser() = default;
  // The ports the kernel reports.
  virtual const ParportDiscovery& discovery() const = 0;
  // A back end of the port table's scheme for target, not yet opened.
  virtual std::unique_ptr<PortBackend> make(std::string_view scheme, const std::string& target) = 0;
  // Opens the port for the bytes under label; on a refusal nothing takes
  // them yet and the refusal ("LABEL refused: why") is returned.
  virtual std::string take(std::unique_ptr<PortBackend> port, const std::string& label) = 0;
  // The simulated chip takes the bytes; the port line reads text.
  virtual void simulate(PortEvent::Kind kind, std::string text) = 0;
  // Nothing takes the bytes: the port asked for refused (text says how).
  virtual void refuse(std::string text) = 0;
};

// How one --port choice finds the port for an address.
class PortRoute {
 public:
  virtual ~PortRoute() = default;
  // Whether a new address means a new choice; otherwise the first stands.
  virtual bool followsAddress() const { return false; }
  virtual void choose(std::uint16_t address, PortChooser& chooser) = 0;
};

// A route for a port named outright: the back end of scheme for target,
// whatever the address, shown as label. A refusal is no reason to simulate,
// since the operator asked for this port: nothing is written then.
std::unique_ptr<PortRoute> fixedRoute(std::string_view scheme, std::string target, std::string label);

}  // namespace vextral
