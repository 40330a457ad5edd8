#include "link/port_opener.h"

#include <unistd.h>

#include "link/direct_io_port.h"
#include "link/parport_discovery.h"
#include "link/ppdev_port.h"

namespace vextral {

namespace {

template <typename Port>
OpenedPort opened(std::unique_ptr<Port> port) {
  if (port->isOpen()) return {std::move(port), {}};
  return {nullptr, port->description()};
}

}  // namespace

OpenedPort SystemPortOpener::openDevice(const std::string& devicePath, const std::string& label) {
  return opened(std::make_unique<PpdevPort>(devicePath, label));
}

OpenedPort SystemPortOpener::openDirect(const ParallelPort& port, const std::string& label) {
  if (::geteuid() != 0) return {};
  return opened(std::make_unique<DirectIoPort>(port, label));
}

}  // namespace vextral
