#include "link/port_opener.h"

#include <unistd.h>

#include "link/ppdev_port.h"
#ifdef VEXTRAL_DIRECT_IO
#include "link/direct_io_port.h"
#endif
#ifdef VEXTRAL_FTDI
#include "link/ftdi_port.h"
#endif

namespace vextral {

namespace {

// A way to the port that this run does not have; it never touches anything.
class UnavailablePort final : public PortBackend {
 public:
  explicit UnavailablePort(std::string reason) : reason_(std::move(reason)) {}

  PortOutcome open() override { return PortOutcome::refused(reason_); }
  PortOutcome write(std::uint8_t) override { return PortOutcome::refused(reason_); }
  PortOutcome release() override { return PortOutcome::done(); }

 private:
  std::string reason_;
};

}  // namespace

SystemPortOpener::SystemPortOpener(ParportDiscovery discovery) : discovery_(std::move(discovery)) {}

std::unique_ptr<PortBackend> SystemPortOpener::device(const std::string& devicePath) {
  return std::make_unique<PpdevPort>(devicePath, discovery_.ppdevMajor());
}

std::unique_ptr<PortBackend> SystemPortOpener::direct([[maybe_unused]] const ParallelPort& port) {
#ifdef VEXTRAL_DIRECT_IO
  if (::geteuid() != 0) return std::make_unique<UnavailablePort>("needs root");
  return std::make_unique<DirectIoPort>(port.base);
#else
  return std::make_unique<UnavailablePort>("not in this build");
#endif
}

std::unique_ptr<PortBackend> SystemPortOpener::gpio(const GpioLines& lines) { return std::make_unique<GpioPort>(lines); }

std::unique_ptr<PortBackend> SystemPortOpener::ftdi([[maybe_unused]] const FtdiAdapter& adapter) {
#ifdef VEXTRAL_FTDI
  return std::make_unique<FtdiPort>(adapter);
#else
  return std::make_unique<UnavailablePort>("this build has no FTDI support (libftdi)");
#endif
}

}  // namespace vextral
