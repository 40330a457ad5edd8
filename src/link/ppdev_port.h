#pragma once

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "link/parport_discovery.h"
#include "link/port_backend.h"
#include "link/port_route.h"

namespace vextral {

// The port table's row for ppdev devices: --port=ppdev:DEVICE, or the
// device path alone.
inline constexpr std::string_view kPpdevScheme = "ppdev";
std::string ppdevRefusal(std::string_view devicePath);
// The device as it is, whatever the address, shown by its path.
std::unique_ptr<PortRoute> ppdevRoute(const std::string& devicePath);
std::unique_ptr<PortBackend> ppdevBackend(const std::string& devicePath, const ParportDiscovery& discovery);

// Empty when the file is a character device of the ppdev driver (whose
// major number is ppdevMajor, none while the driver is not loaded), else
// what it is instead, for the operator.
std::string notPpdevReason(const struct stat& file, std::optional<unsigned> ppdevMajor);

// A parallel port through the kernel's ppdev interface (no root needed, only
// access to the device). open() touches nothing but a ppdev device: any
// other file is refused before it is opened. The port is claimed
// exclusively from open() to release(), the device locked (PortLock) so that
// another Vextral on it is refused as busy; a claim is never waited for.
// Each byte goes to its data register with PPWDATA.
class PpdevPort final : public PortBackend {
 public:
  PpdevPort(std::string devicePath, std::optional<unsigned> ppdevMajor);
  ~PpdevPort() override;
  PpdevPort(const PpdevPort&) = delete;
  PpdevPort& operator=(const PpdevPort&) = delete;

  PortOutcome open() override;
  PortOutcome write(std::uint8_t byte) override;
  PortOutcome release() override;

 private:
  PortOutcome giveUp();

  std::string devicePath_;
  std::optional<unsigned> ppdevMajor_;
  int fd_ = -1;
  bool claimed_ = false;
};

}  // namespace vextral
