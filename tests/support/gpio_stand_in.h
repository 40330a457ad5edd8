#pragma once

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <linux/gpio.h>

#include <algorithm>
#include <string>
#include <vector>
#include <utility>

#include "link/gpio_port.h"
#include "support/emulated_gpio_chip.h"

namespace vextral::test {

// An emulated GPIO chip at a device path: opening the path gives a real
// descriptor (of /dev/null, a character device) that the chip answers for,
// and its line request hands out another. Every other path, descriptor and
// ioctl goes to the real calls, so that a file or another device is refused
// by what the kernel itself answers.
class GpioStandIn {
 public:
  struct RealCalls {
    int (*open)(const char* path, int flags, ...);
    int (*ioctl)(int fd, unsigned long request, ...);
    int (*close)(int fd);
  };

  GpioStandIn(std::string path, EmulatedGpioChip& chip, RealCalls real)
      : path_(std::move(path)), chip_(chip), real_(real) {}

  int open(const char* path, int flags) {
    if (path_ != path) return real_.open(path, flags);
    const int fd = real_.open("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd >= 0) chipFds_.push_back(fd);
    return fd;
  }

  int ioctl(int fd, unsigned long request, void* argument) {
    if (isChip(fd)) {
      if (chip_.chipIoctl(request, argument) != 0) return -1;
      if (request == GPIO_V2_GET_LINE_IOCTL) {
        lineFd_ = real_.open("/dev/null", O_RDWR | O_CLOEXEC);
        static_cast<gpio_v2_line_request*>(argument)->fd = lineFd_;
      }
      return 0;
    }
    if (fd >= 0 && fd == lineFd_) return chip_.lineIoctl(request, argument);
    return real_.ioctl(fd, request, argument);
  }

  int close(int fd) {
    if (fd >= 0 && fd == lineFd_) {
      lineFd_ = -1;
      chip_.releaseLines();
    }
    std::erase(chipFds_, fd);
    return real_.close(fd);
  }

  bool isChip(int fd) const { return std::find(chipFds_.begin(), chipFds_.end(), fd) != chipFds_.end(); }
  int openChipDescriptors() const { return static_cast<int>(chipFds_.size()); }

 private:
  std::string path_;
  EmulatedGpioChip& chip_;
  RealCalls real_;
  std::vector<int> chipFds_;
  int lineFd_ = -1;
};

// The GPIO back end's calls answered by an emulated chip at /dev/gpiochip0,
// in the same process.
class EmulatedGpioCalls final : public GpioCalls {
 public:
  explicit EmulatedGpioCalls(EmulatedGpioChip& chip) : standIn_("/dev/gpiochip0", chip, {&::open, &::ioctl, &::close}) {}

  int open(const char* path, int flags) override {
    opened.push_back(path);
    openFlags = flags;
    return standIn_.open(path, flags);
  }
  int ioctl(int fd, unsigned long request, void* argument) override { return standIn_.ioctl(fd, request, argument); }
  int close(int fd) override { return standIn_.close(fd); }

  int chipDescriptorsOpen() const { return standIn_.openChipDescriptors(); }

  std::vector<std::string> opened;
  int openFlags = 0;

 private:
  GpioStandIn standIn_;
};

}  // namespace vextral::test
