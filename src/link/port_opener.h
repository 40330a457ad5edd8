#pragma once

#include <memory>
#include <string>

#include "link/ftdi_adapter.h"
#include "link/gpio_port.h"
#include "link/parport_discovery.h"
#include "link/port_backend.h"

namespace vextral {

// How the port selector reaches real hardware; tests put a recording one in.
// Each call makes a back end that is not yet opened.
class PortOpener {
 public:
  virtual ~PortOpener() = default;
  // A ppdev device, by path.
  virtual std::unique_ptr<PortBackend> device(const std::string& devicePath) = 0;
  // Direct port I/O at the base of a port the kernel reports. Where this
  // process or this build cannot have it, a back end whose open() says so.
  virtual std::unique_ptr<PortBackend> direct(const ParallelPort& port) = 0;
  // Four lines of a GPIO chip.
  virtual std::unique_ptr<PortBackend> gpio(const GpioLines& lines) = 0;
  // An FTDI adapter; where this build has no libftdi, a back end that says so.
  virtual std::unique_ptr<PortBackend> ftdi(const FtdiAdapter& adapter) = 0;
};

// The real thing: ppdev devices checked against the driver that discovery
// reports, and direct I/O only for a root process where the build has it.
class SystemPortOpener final : public PortOpener {
 public:
  explicit SystemPortOpener(ParportDiscovery discovery = ParportDiscovery());

  std::unique_ptr<PortBackend> device(const std::string& devicePath) override;
  std::unique_ptr<PortBackend> direct(const ParallelPort& port) override;
  std::unique_ptr<PortBackend> gpio(const GpioLines& lines) override;
  std::unique_ptr<PortBackend> ftdi(const FtdiAdapter& adapter) override;

 private:
  ParportDiscovery discovery_;
};

}  // namespace vextral
