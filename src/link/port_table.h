#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "link/parport_discovery.h"
#include "link/port_backend.h"
#include "link/port_route.h"

namespace vextral {

// One way to the chip: a row of the port table. A back end is its own
// file and one row here; --port, its usage text and the tests' fake
// hardware all read the table.
struct PortScheme {
  // "ppdev": written --port=ppdev:PARAMETERS, or --port=NAME alone when it
  // takes no parameters.
  std::string_view name;
  // How the usage text names the parameters ("DEVICE"); empty for none.
  std::string_view parameters;
  // Whether the scheme may also be named alone ("ftdi[:ADAPTER]").
  bool parametersOptional = false;
  // What --help says of it; lines after the first are indented by the
  // usage text. Empty for a back end that only another route reaches.
  std::string_view help;
  // Why the parameters will not do, for the operator ("takes no
  // parameters"); empty when they will. Null for a scheme --port cannot name.
  std::string (*refusal)(std::string_view parameters) = nullptr;
  // How the port is chosen, from parameters that passed.
  std::unique_ptr<PortRoute> (*route)(const std::string& parameters) = nullptr;
  // The real hardware's back end for a target (a device path, an I/O base
  // in decimal...), not yet opened; null for a scheme that has none itself.
  std::unique_ptr<PortBackend> (*backend)(const std::string& target, const ParportDiscovery& discovery) = nullptr;
};

// Every row, in the order the usage text lists them.
std::span<const PortScheme> portSchemes();
const PortScheme* findPortScheme(std::string_view name);
// The scheme a --port value that names none stands for (ppdev: a device).
const PortScheme& barePortScheme();

// A --port value taken apart.
struct PortChoice {
  std::string scheme = "auto";
  std::string parameters;

  bool operator==(const PortChoice&) const = default;
};

struct PortChoiceResult {
  std::optional<PortChoice> choice;
  std::string error;  // for the operator, when there is no choice
};

// "sim", "auto", "ppdev:/dev/parport0", or a device path alone.
PortChoiceResult parsePortChoice(std::string_view value);
// The route of a choice that parsePortChoice gave.
std::unique_ptr<PortRoute> routeFor(const PortChoice& choice);

// The --port alternatives for the usage synopsis ("auto|sim|DEVICE|...") and
// the usage text's lines on them, each ending in a newline.
std::string portSynopsis();
std::string portHelp();

}  // namespace vextral
