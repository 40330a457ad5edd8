#include "link/direct_io_port.h"

#include <sys/io.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "link/parport_discovery.h"

namespace vextral {

DirectIoPort::DirectIoPort(const ParallelPort& port, std::string label)
    : base_(port.base), label_(std::move(label)), description_(label_) {
  if (::ioperm(base_, 1, 1) != 0) {
    description_ = label_ + ": ioperm failed (" + std::strerror(errno) + ")";
    return;
  }
  permitted_ = true;
}

DirectIoPort::~DirectIoPort() {
  if (permitted_ && ::ioperm(base_, 1, 0) != 0) {
    std::cerr << "vextral: " << label_ << ": ioperm release failed (" << std::strerror(errno) << ")\n";
  }
}

void DirectIoPort::write(std::uint8_t byte) {
  if (permitted_) ::outb(byte, base_);
}

}  // namespace vextral
