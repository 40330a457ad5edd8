#include "link/ppdev_port.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "link/port_lock.h"

namespace vextral {

namespace {

std::string kindOf(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISBLK(mode)) return "a block device";
  return "no device";
}

}  // namespace

std::string notPpdevReason(const struct stat& file, std::optional<unsigned> ppdevMajor) {
  if (!S_ISCHR(file.st_mode)) return "not a ppdev device (" + kindOf(file.st_mode) + ")";
  const unsigned major = ::major(file.st_rdev);
  if (!ppdevMajor) return "not a ppdev device (the ppdev driver is not loaded)";
  if (major != *ppdevMajor) {
    return "not a ppdev device (character device " + std::to_string(major) + ":" +
           std::to_string(::minor(file.st_rdev)) + ", ppdev is " + std::to_string(*ppdevMajor) + ")";
  }
  return {};
}

PpdevPort::PpdevPort(std::string devicePath, std::optional<unsigned> ppdevMajor)
    : devicePath_(std::move(devicePath)), ppdevMajor_(ppdevMajor) {}

PpdevPort::~PpdevPort() { giveUp(); }

PortOutcome PpdevPort::open() {
  struct stat file {};
  if (::stat(devicePath_.c_str(), &file) != 0) return PortOutcome::failed("open", errno);
  if (std::string why = notPpdevReason(file, ppdevMajor_); !why.empty()) return PortOutcome::refused(why);

  // Neither a terminal to adopt nor a line to wait for, should the path have
  // been swapped since the check; the check is made again on what was opened.
  fd_ = ::open(devicePath_.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) return PortOutcome::failed("open", errno);
  struct stat opened {};
  if (::fstat(fd_, &opened) != 0 || opened.st_rdev != file.st_rdev || !S_ISCHR(opened.st_mode)) {
    giveUp();
    return PortOutcome::refused("not a ppdev device (changed while it was opened)");
  }
  // Another Vextral on the same device is said as such, at once: PPCLAIM
  // would refuse it only as in use.
  if (PortOutcome locked = PortLock::takeOn(fd_); !locked.ok()) {
    giveUp();
    return locked;
  }
  // Exclusive access must be asked for before the claim; it also makes a
  // claim refused at once, never waited for, while anyone has the port.
  const char* step = "PPEXCL";
  int forward = 0;
  if (::ioctl(fd_, PPEXCL) == 0) {
    step = "PPCLAIM";
    if (::ioctl(fd_, PPCLAIM) == 0) {
      claimed_ = true;
      // A bidirectional port may have been left reading; the lines must be driven.
      step = "PPDATADIR";
      if (::ioctl(fd_, PPDATADIR, &forward) == 0) return PortOutcome::done();
    }
  }
  const int error = errno;
  giveUp();
  // An exclusive claim is refused this way while another driver (lp, most
  // often) or another program has the port.
  const bool inUse = step == std::string_view("PPCLAIM") && (error == ENXIO || error == EBUSY);
  const PortOutcome outcome = PortOutcome::failed(step, error);
  return inUse ? PortOutcome::refused(outcome.reason() + ": busy, held by another driver (such as lp) or program")
               : outcome;
}

PortOutcome PpdevPort::write(std::uint8_t byte) {
  if (!claimed_) return PortOutcome::refused("PPWDATA failed (port not claimed)");
  unsigned char data = byte;
  if (::ioctl(fd_, PPWDATA, &data) != 0) return PortOutcome::failed("PPWDATA", errno);
  return PortOutcome::done();
}

PortOutcome PpdevPort::release() { return giveUp(); }

PortOutcome PpdevPort::giveUp() {
  PortOutcome outcome = PortOutcome::done();
  if (claimed_ && ::ioctl(fd_, PPRELEASE) != 0) outcome = PortOutcome::failed("PPRELEASE", errno);
  claimed_ = false;
  if (fd_ >= 0 && ::close(fd_) != 0 && outcome.ok()) outcome = PortOutcome::failed("close", errno);
  fd_ = -1;
  return outcome;
}

std::string ppdevRefusal(std::string_view devicePath) {
  return devicePath.empty() ? "needs a device path" : std::string();
}

std::unique_ptr<PortRoute> ppdevRoute(const std::string& devicePath) {
  return fixedRoute(kPpdevScheme, devicePath, devicePath);
}

std::unique_ptr<PortBackend> ppdevBackend(const std::string& devicePath, const ParportDiscovery& discovery) {
  return std::make_unique<PpdevPort>(devicePath, discovery.ppdevMajor());
}

}  // namespace vextral
