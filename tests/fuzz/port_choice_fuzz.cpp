// parsePortChoice on arbitrary --port values. Every value gives a choice or a
// reason, never both; a choice names a row of the port table that --port may
// name (never direct I/O), and that row makes its route; the explicit
// spelling of a choice reads back as the same choice. Nothing here opens a
// port: routes choose only when an address is told.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "link/port_table.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view value) {
  std::fprintf(stderr, "parsePortChoice: %s for \"%.*s\"\n", what, static_cast<int>(value.size()), value.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  const vextral::PortChoiceResult result = vextral::parsePortChoice(value);
  if (result.choice.has_value() == !result.error.empty()) fail("a choice and a reason, or neither", value);
  if (!result.choice) return 0;

  const vextral::PortChoice& choice = *result.choice;
  const vextral::PortScheme* scheme = vextral::findPortScheme(choice.scheme);
  if (scheme == nullptr || scheme->refusal == nullptr || scheme->route == nullptr) fail("not a --port scheme", value);
  if (!scheme->refusal(choice.parameters).empty()) fail("parameters its row refuses", value);
  if (vextral::routeFor(choice) == nullptr) fail("no route", value);
  if (value.find(':') == std::string_view::npos && choice.scheme != value && choice.parameters != value) {
    fail("a plain value changed", value);
  }

  const std::string explicitValue =
      choice.scheme + (choice.parameters.empty() ? std::string() : ":" + choice.parameters);
  const vextral::PortChoiceResult again = vextral::parsePortChoice(explicitValue);
  if (!again.choice || !(*again.choice == choice)) fail("the explicit spelling reads differently", value);
  return 0;
}
