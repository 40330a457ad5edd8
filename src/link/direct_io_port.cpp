/*
 * Guards one I/O address with a lock file and an ioperm() grant. open() takes the lock and then
 * the permission, write() requires permitted_, and release() undoes both.
 */
#include "link/direct_io_port.h"

#include <sys/io.h>

#include <cerrno>
#include <utility>

namespace vextral {

DirectIoPort::DirectIoPort(std::uint16_t base, std::filesystem::path lockDirectory)
    : base_(base), lockDirectory_(std::move(lockDirectory)) {}

DirectIoPort::~DirectIoPort() { release(); }

PortOutcome DirectIoPort::open() {
  if (base_ == 0) return PortOutcome::refused("no I/O base");
  if (PortOutcome locked = lock_.take(directIoLockFile(base_, lockDirectory_)); !locked.ok()) return locked;
  if (::ioperm(base_, 1, 1) != 0) {
    // Saved at once, because releasing the lock may change errno.
    const int error = errno;
    lock_.release();
    return PortOutcome::failed("ioperm", error);
  }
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
  // Cleared before the calls below, so a second release(), such as the destructor's, does nothing
  // even if this one fails.
  permitted_ = false;
  const bool given = ::ioperm(base_, 1, 0) == 0;
  const int error = errno;
  // The lock goes last, after the permission has been withdrawn, so that another program does not
  // get the port earlier.
  lock_.release();
  return given ? PortOutcome::done() : PortOutcome::failed("ioperm release", error);
}

}  // namespace vextral
