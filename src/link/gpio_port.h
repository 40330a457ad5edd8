#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "link/parport_discovery.h"
#include "link/port_backend.h"
#include "link/port_route.h"

namespace vextral {

// The system calls the GPIO back end makes, one seam so that a test can stand
// an emulated chip in at the kernel's interface.
class GpioCalls {
 public:
  virtual ~GpioCalls() = default;
  virtual int open(const char* path, int flags) = 0;
  virtual int ioctl(int fd, unsigned long request, void* argument) = 0;
  virtual int close(int fd) = 0;
};

// The calls themselves.
GpioCalls& systemGpioCalls();

// The four GPIO lines that carry the wires, on one chip.
struct GpioLines {
  std::string chip;  // the chip's device, or its name in /dev ("gpiochip0")
  std::array<std::uint32_t, 4> offsets{};  // chip select, I/O reset, serial clock, serial data

  // "/dev/gpiochip0" for "gpiochip0"; a path stays as it is.
  std::string devicePath() const;
  // "gpiochip0 lines 17,27,22,23"
  std::string label() const;
};

// The lines that the text after "gpio:" names, "CHIP:CS,RESET,SCLK,SDIO":
// the chip's device or name, then four different line offsets in decimal.
// Empty, with why in fault, for anything else.
std::optional<GpioLines> parseGpioLines(std::string_view text, std::string& fault);

// The port table's row: --port=gpio:CHIP:CS,RESET,SCLK,SDIO, only ever as
// asked for, refused without a simulation.
inline constexpr std::string_view kGpioScheme = "gpio";
std::string gpioRefusal(std::string_view parameters);
std::unique_ptr<PortRoute> gpioRoute(const std::string& parameters);
std::unique_ptr<PortBackend> gpioBackend(const std::string& parameters, const ParportDiscovery& discovery);

// The wires on GPIO lines through the kernel's GPIO character device
// (version 2 of its interface, Linux 5.10 on). open() refuses a device that
// does not answer as a GPIO chip, and lines that another consumer holds,
// before anything is driven; then the four lines are held as outputs, at
// the levels of the link between bursts, under the consumer name "vextral",
// until release(). Each byte is one set-values call for all four lines, so
// that they change together as a port's data register does.
class GpioPort final : public PortBackend {
 public:
  explicit GpioPort(GpioLines lines, GpioCalls& calls = systemGpioCalls());
  ~GpioPort() override;
  GpioPort(const GpioPort&) = delete;
  GpioPort& operator=(const GpioPort&) = delete;

  PortOutcome open() override;
  PortOutcome write(std::uint8_t byte) override;
  PortOutcome release() override;

 private:
  PortOutcome requestLines(int chipFd, const std::string& path);
  // Who holds the lines of a request the kernel found busy.
  std::string holders(int chipFd);

  GpioLines lines_;
  GpioCalls& calls_;
  int lineFd_ = -1;
};

}  // namespace vextral
