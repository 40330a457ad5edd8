/*
 * Turns the text that names an adapter into an FtdiAdapter and builds the port table's answers
 * from it: a refusal text, a route and a back end. ftdiRefusal, ftdiRoute and the libftdi build of
 * ftdiBackend each parse the text afresh, so they accept the same forms and share no state. Which
 * back end is built is settled at compile time by VEXTRAL_FTDI.
 */
#include "link/ftdi_adapter.h"

#include <charconv>
#include <cstdio>
#include <vector>

#ifdef VEXTRAL_FTDI
#include "link/ftdi_port.h"
#endif

namespace vextral {

namespace {

std::string hex4(int value) {
  // The mask caps the number at four digits, so it fits with its NUL: 0x403 gives "0403".
  char text[8];
  std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(value) & 0xFFFF);
  return text;
}

template <typename Number>
bool wholeNumber(std::string_view text, Number& number, int base) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number, base);
  // from_chars stops at the first character it can't use, so "12x" parses as 12 and only the
  // comparison with end refuses it.
  return !text.empty() && error == std::errc() && stop == end;
}

// A USB id: one to four hexadecimal digits, not 0.
bool usbId(std::string_view text, int& id) {
  // Four digits keep the id within 0xFFFF. A minus sign does parse into an int, and id > 0 is what
  // turns "-1" away.
  return text.size() <= 4 && wholeNumber(text, id, 16) && id > 0;
}

}  // namespace

std::string FtdiAdapter::label() const {
  if (vendor != 0) return "FTDI " + hex4(vendor) + ":" + hex4(product) + " #" + std::to_string(index);
  if (!serial.empty()) return "FTDI " + serial;
  return "FTDI adapter";
}

std::optional<FtdiAdapter> parseFtdiAdapter(std::string_view text, std::string& fault) {
  FtdiAdapter adapter;
  if (text.empty()) return adapter;
  std::vector<std::string_view> fields;
  // A trailing colon leaves an empty last field, so "0403:6014:" has three fields and is refused
  // for its empty index.
  for (std::size_t start = 0;;) {
    const std::size_t colon = text.find(':', start);
    fields.push_back(text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (fields.size() == 1) {
    // Serial numbers are printable ASCII without spaces.
    for (const char c : fields[0]) {
      if (c <= ' ' || c > '~') {
        fault = "takes a serial number of letters and digits";
        return std::nullopt;
      }
    }
    adapter.serial = std::string(fields[0]);
    return adapter;
  }
  if (fields.size() > 3 || !usbId(fields[0], adapter.vendor) || !usbId(fields[1], adapter.product)) {
    fault = "takes VID:PID[:INDEX] with two hexadecimal USB ids";
    return std::nullopt;
  }
  if (fields.size() == 3 && !(fields[2].size() <= 3 && wholeNumber(fields[2], adapter.index, 10))) {
    fault = "takes an INDEX that counts adapters from 0";
    return std::nullopt;
  }
  return adapter;
}

std::string ftdiRefusal(std::string_view parameters) {
  std::string fault;
  return parseFtdiAdapter(parameters, fault) ? std::string() : fault;
}

std::unique_ptr<PortRoute> ftdiRoute(const std::string& parameters) {
  std::string fault;
  // Text that doesn't parse still gets a route, labelled as the default adapter; the fault is
  // dropped here.
  return fixedRoute(kFtdiScheme, parameters, parseFtdiAdapter(parameters, fault).value_or(FtdiAdapter{}).label());
}

std::unique_ptr<PortBackend> ftdiBackend([[maybe_unused]] const std::string& parameters, const ParportDiscovery&) {
#ifdef VEXTRAL_FTDI
  std::string fault;
  const std::optional<FtdiAdapter> adapter = parseFtdiAdapter(parameters, fault);
  if (!adapter) return std::make_unique<UnavailablePort>(fault);
  return std::make_unique<FtdiPort>(*adapter);
#else
  return std::make_unique<UnavailablePort>("this build has no FTDI support (libftdi)");
#endif
}

}  // namespace vextral
