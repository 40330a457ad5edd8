#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "link/parport_discovery.h"
#include "link/port_backend.h"
#include "link/port_route.h"

namespace vextral {

// Which FTDI adapter: the first one, the one with a serial number, or the
// index-th one with a vendor and product id.
struct FtdiAdapter {
  static constexpr int kFtdiVendor = 0x0403;

  std::string serial = {};  // empty: any
  int vendor = 0;           // 0: FTDI's own, any of its bit-bang chips
  int product = 0;
  unsigned index = 0;

  // "FTDI adapter", "FTDI A1B2C3", "FTDI 0403:6014 #1"
  std::string label() const;
};

// The adapter that the text after "ftdi:" names: nothing (the first
// adapter), "SERIAL", or "VID:PID" or "VID:PID:INDEX" with the ids in
// hexadecimal and the index in decimal. Empty, with why in fault, for
// anything else.
std::optional<FtdiAdapter> parseFtdiAdapter(std::string_view text, std::string& fault);

// The port table's row: --port=ftdi[:ADAPTER], only ever as asked for,
// refused without a simulation; a build without libftdi refuses it so.
inline constexpr std::string_view kFtdiScheme = "ftdi";
std::string ftdiRefusal(std::string_view parameters);
std::unique_ptr<PortRoute> ftdiRoute(const std::string& parameters);
std::unique_ptr<PortBackend> ftdiBackend(const std::string& parameters, const ParportDiscovery& discovery);

}  // namespace vextral
