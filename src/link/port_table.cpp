/*
 * Holds the table of ways to reach the chip and derives from it both the parsing of --port and its
 * usage text. parsePortChoice splits a value, picks a row and lets the row's refusal check the
 * parameters; routeFor then asks the same row for its route. Rows are found by name, and pointers
 * to them stay valid because the table is static.
 */
#include "link/port_table.h"

#include <array>

#include "link/auto_port.h"
#include "link/direct_io_port.h"
#include "link/ftdi_adapter.h"
#include "link/gpio_port.h"
#include "link/ppdev_port.h"
#include "link/simulated_chip.h"

namespace vextral {

namespace {

// Where the usage text's descriptions start.
constexpr std::size_t kHelpColumn = 17;

std::string noParameters(std::string_view parameters) {
  return parameters.empty() ? std::string() : "takes no parameters";
}

// Row order is the order of the usage text, and names must differ, since findPortScheme returns
// the first match.
const std::array kSchemes{
    PortScheme{.name = "auto",
               .parameters = "",
               .help = "the parallel port the kernel reports at the address in\n"
                       "vextral.dat, else the simulated chip (default)",
               .refusal = noParameters,
               .route = automaticRoute},
    PortScheme{.name = "sim",
               .parameters = "",
               .help = "always the simulated chip; no port is touched",
               .refusal = noParameters,
               .route = simulatedRoute},
    PortScheme{.name = kPpdevScheme,
               .parameters = "DEVICE",
               .help = "this ppdev device, e.g. /dev/parport0",
               .refusal = ppdevRefusal,
               .route = ppdevRoute,
               .backend = ppdevBackend},
    PortScheme{.name = kGpioScheme,
               .parameters = "CHIP:LINES",
               .help = "the four LINES CS,RESET,SCLK,SDIO of a GPIO chip, e.g.\n"
                       "gpio:gpiochip0:17,27,22,23",
               .refusal = gpioRefusal,
               .route = gpioRoute,
               .backend = gpioBackend},
    PortScheme{.name = kFtdiScheme,
               .parameters = "ADAPTER",
               .parametersOptional = true,
               .help = "the first FTDI USB adapter, or the ADAPTER with this serial\n"
                       "number, or VID:PID[:INDEX]: the INDEX-th (from 0) with\n"
                       "these hexadecimal USB ids",
               .refusal = ftdiRefusal,
               .route = ftdiRoute,
               .backend = ftdiBackend},
    // Only the automatic choice reaches it, under its rules.
    PortScheme{.name = kDirectIoScheme, .parameters = "", .help = "", .backend = directIoBackend},
};

// A row lacking either function is hidden from --port and its usage text, yet findPortScheme still
// finds it for its back end.
bool selectable(const PortScheme& scheme) { return scheme.refusal != nullptr && scheme.route != nullptr; }

std::string withParameters(const PortScheme& scheme) {
  if (scheme.parameters.empty()) return std::string(scheme.name);
  const std::string parameters = ":" + std::string(scheme.parameters);
  // An optional part takes the colon into the brackets: ftdi[:ADAPTER], but ppdev:DEVICE.
  return std::string(scheme.name) + (scheme.parametersOptional ? "[" + parameters + "]" : parameters);
}

// One entry of the usage text: the form, then its description from the
// help column on (on a line of its own when the form reaches it).
std::string helpEntry(const std::string& form, std::string_view help) {
  std::string entry = "  " + form;
  // At least two spaces must separate form and description: with its indent, --port=DEVICE has 15
  // characters and just fits before column 17, while 16 would move the description to the next
  // line.
  if (entry.size() + 2 > kHelpColumn) entry += "\n" + std::string(kHelpColumn, ' ');
  else entry += std::string(kHelpColumn - entry.size(), ' ');
  for (std::size_t start = 0;;) {
    const std::size_t end = help.find('\n', start);
    // On the last line end is npos, and substr cuts the oversized count to what is left.
    entry += std::string(help.substr(start, end - start)) + "\n";
    if (end == std::string_view::npos) return entry;
    entry += std::string(kHelpColumn, ' ');
    start = end + 1;
  }
}

}  // namespace

std::span<const PortScheme> portSchemes() { return kSchemes; }

const PortScheme* findPortScheme(std::string_view name) {
  for (const PortScheme& scheme : kSchemes) {
    if (scheme.name == name) return &scheme;
  }
  return nullptr;
}

// The table must keep its ppdev row, with a refusal and a route, because parsePortChoice falls
// back on it.
const PortScheme& barePortScheme() { return *findPortScheme(kPpdevScheme); }

PortChoiceResult parsePortChoice(std::string_view value) {
  PortChoiceResult result;
  if (value.empty()) {
    result.error = "--port needs auto, sim or a device path";
    return result;
  }
  // Only the first colon splits: gpio:gpiochip0:17,27,22,23 leaves gpiochip0:17,27,22,23 as
  // parameters. Without a colon the whole value is the name and the parameters are empty.
  const std::size_t colon = value.find(':');
  const PortScheme* scheme = findPortScheme(value.substr(0, colon));
  std::string_view parameters = colon == std::string_view::npos ? std::string_view() : value.substr(colon + 1);
  // A value that names no scheme --port offers is a device path as it is.
  if (scheme == nullptr || !selectable(*scheme)) {
    scheme = &barePortScheme();
    // The whole value again, since the split may have cut a path that contains a colon.
    parameters = value;
  }
  if (std::string refusal = scheme->refusal(parameters); !refusal.empty()) {
    result.error = "--port " + std::string(scheme->name) + " " + refusal;
    return result;
  }
  result.choice = PortChoice{std::string(scheme->name), std::string(parameters)};
  return result;
}

std::unique_ptr<PortRoute> routeFor(const PortChoice& choice) {
  // The scheme must name a row that has a route, as every choice from parsePortChoice does.
  return findPortScheme(choice.scheme)->route(choice.parameters);
}

std::string portSynopsis() {
  std::string synopsis;
  for (const PortScheme& scheme : kSchemes) {
    if (!selectable(scheme)) continue;
    if (!synopsis.empty()) synopsis += "|";
    // Comparing addresses is enough, as both refer to rows of kSchemes. The brackets show that the
    // scheme's name may be left out: [ppdev:]DEVICE.
    if (&scheme == &barePortScheme()) {
      synopsis += "[" + std::string(scheme.name) + ":]" + std::string(scheme.parameters);
    } else {
      synopsis += withParameters(scheme);
    }
  }
  return synopsis;
}

std::string portHelp() {
  std::string help;
  for (const PortScheme& scheme : kSchemes) {
    if (!selectable(scheme)) continue;
    if (&scheme == &barePortScheme()) {
      help += helpEntry("--port=" + std::string(scheme.parameters), scheme.help);
      help += helpEntry("--port=" + withParameters(scheme), "the same, with its scheme named");
    } else {
      help += helpEntry("--port=" + withParameters(scheme), scheme.help);
    }
  }
  return help;
}

}  // namespace vextral
