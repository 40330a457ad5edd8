#include "link/direct_io_port.h"

#include <sys/io.h>

#include <cerrno>

namespace vextral {

DirectIoPort::DirectIoPort(std::uint16_t base) : base_(base) {}

DirectIoPort::~DirectIoPort() { release(); }

PortOutcome DirectIoPort::open() {
  if (base_ == 0) return PortOutcome::refused("no I/O base");
  if (::ioperm(base_, 1, 1) != 0) return PortOutcome::failed("ioperm", errno);
  permitted_ = true;
  return PortOutcome::done();
}

PortOutcome DirectIoPort::write(std::uint8_t byte) {
  if (!permitted_) return PortOutcome::refused("outb refused (no permission)");
  ::outb(byte, base_);
  return PortOutcome::done();
}

PortOutcome DirectIoPort::release() {
  if (!permitted_) return PortOutcome::done();
  permitted_ = false;
  if (::ioperm(base_, 1, 0) != 0) return PortOutcome::failed("ioperm release", errno);
  return PortOutcome::done();
}

}  // namespace vextral
