#include "link/ppdev_port.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace vextral {

namespace {

// At release there is no screen line left to report on: the error goes to
// the standard error stream.
void reportAtRelease(const std::string& label, const char* what, int error) {
  std::cerr << "vextral: " << label << ": " << what << " failed (" << std::strerror(error) << ")\n";
}

}  // namespace

PpdevPort::PpdevPort(const std::string& devicePath, std::string label)
    : label_(std::move(label)), description_(label_) {
  fd_ = ::open(devicePath.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) {
    fail("open", errno);
    return;
  }
  // Exclusive access must be asked for before the claim.
  if (::ioctl(fd_, PPEXCL) != 0) {
    fail("PPEXCL", errno);
    return;
  }
  if (::ioctl(fd_, PPCLAIM) != 0) {
    fail("PPCLAIM", errno);
    return;
  }
  claimed_ = true;
}

PpdevPort::~PpdevPort() {
  if (claimed_ && ::ioctl(fd_, PPRELEASE) != 0) reportAtRelease(label_, "PPRELEASE", errno);
  if (fd_ >= 0 && ::close(fd_) != 0) reportAtRelease(label_, "close", errno);
}

void PpdevPort::write(std::uint8_t byte) {
  if (!claimed_) return;
  unsigned char data = byte;
  if (::ioctl(fd_, PPWDATA, &data) != 0 && !writeFailed_) {
    writeFailed_ = true;
    fail("PPWDATA", errno);
  }
}

void PpdevPort::fail(const char* what, int error) {
  description_ = label_ + ": " + what + " failed (" + std::strerror(error) + ")";
  if (fd_ >= 0 && !claimed_) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace vextral
