/*
 * Creates the direct I/O back end from a decimal base. What rules it out becomes an
 * UnavailablePort carrying the reason, so the caller gets an object in either case.
 */
#include <unistd.h>

#include <charconv>

#include "link/direct_io_port.h"

namespace vextral {

std::unique_ptr<PortBackend> directIoBackend([[maybe_unused]] const std::string& base, const ParportDiscovery&) {
#ifdef VEXTRAL_DIRECT_IO
  if (::geteuid() != 0) return std::make_unique<UnavailablePort>("needs root");
  std::uint16_t address = 0;
  const auto [end, error] = std::from_chars(base.data(), base.data() + base.size(), address);
  // The whole text must be a number from 1 to 65535. "0x378" stops at the x, and 65536 is out of
  // range.
  if (error != std::errc() || end != base.data() + base.size() || address == 0) {
    return std::make_unique<UnavailablePort>("no I/O base " + base);
  }
  return std::make_unique<DirectIoPort>(address);
#else
  return std::make_unique<UnavailablePort>("not in this build");
#endif
}

}  // namespace vextral
