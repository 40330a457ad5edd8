#include "link/ppdev_port.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace vextral {

namespace {

// A port being given up has no description line left to show: the error
// goes to the standard error stream.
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
  // A bidirectional port may have been left reading; the lines must be driven.
  int forward = 0;
  if (::ioctl(fd_, PPDATADIR, &forward) != 0) {
    fail("PPDATADIR", errno);
    release();
  }
}

PpdevPort::~PpdevPort() { release(); }

void PpdevPort::release() {
  if (claimed_ && ::ioctl(fd_, PPRELEASE) != 0) reportAtRelease(label_, "PPRELEASE", errno);
  claimed_ = false;
  if (fd_ >= 0 && ::close(fd_) != 0) reportAtRelease(label_, "close", errno);
  fd_ = -1;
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
  if (!claimed_) release();
}

}  // namespace vextral
