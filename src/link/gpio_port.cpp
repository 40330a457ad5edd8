/*
 * Drives the four wires as GPIO lines through the kernel's character device. The parser turns the
 * operator's text into a GpioLines, which the port table functions use for a refusal, a route or a
 * GpioPort. open() uses the chip's descriptor just long enough to check the offsets and request
 * the lines; from then on lineFd_ stands for the held lines, and write() and release() work on it
 * alone. A negative lineFd_ means that nothing is held. System calls go through GpioCalls, and
 * their errors come back as a PortOutcome.
 */
#include "link/gpio_port.h"

#include <fcntl.h>
#include <linux/gpio.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "link/line_bits.h"

namespace vextral {

namespace {

class SystemGpioCalls final : public GpioCalls {
 public:
  int open(const char* path, int flags) override { return ::open(path, flags); }
  int ioctl(int fd, unsigned long request, void* argument) override { return ::ioctl(fd, request, argument); }
  int close(int fd) override { return ::close(fd); }
};

// One bit for each wire: four wires give (1 << 4) - 1 = 15.
constexpr std::uint64_t kAllWires = (1u << kWireBits.size()) - 1;

// A name the kernel filled in, which need not end in a NUL.
std::string kernelName(const char (&name)[GPIO_MAX_NAME_SIZE]) { return std::string(name, strnlen(name, sizeof name)); }

}  // namespace

GpioCalls& systemGpioCalls() {
  // Built on the first call and kept until the program ends, so the reference a GpioPort holds
  // outlasts ordinary ports.
  static SystemGpioCalls calls;
  return calls;
}

std::string GpioLines::devicePath() const { return chip.find('/') == std::string::npos ? "/dev/" + chip : chip; }

std::string GpioLines::label() const {
  const std::string path = devicePath();
  std::string text = path.substr(path.find_last_of('/') + 1) + " lines ";
  for (std::size_t i = 0; i < offsets.size(); ++i) text += (i == 0 ? "" : ",") + std::to_string(offsets[i]);
  return text;
}

std::optional<GpioLines> parseGpioLines(std::string_view text, std::string& fault) {
  // The last colon divides chip from offsets, because a device path may contain colons itself
  // while the offsets can't.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) {
    fault = "needs CHIP:CS,RESET,SCLK,SDIO, such as gpio:gpiochip0:17,27,22,23";
    return std::nullopt;
  }
  GpioLines lines;
  lines.chip = std::string(text.substr(0, colon));
  std::string_view numbers = text.substr(colon + 1);
  for (std::size_t i = 0; i < lines.offsets.size(); ++i) {
    const std::size_t comma = numbers.find(',');
    const std::string_view number = numbers.substr(0, comma);
    const char* end = number.data() + number.size();
    const auto [stop, error] = std::from_chars(number.data(), end, lines.offsets[i]);
    const bool last = i + 1 == lines.offsets.size();
    // The last test ties the commas to the count: one must follow each of the first three numbers
    // and none the fourth. "17,27,22" fails at the third number and "1,2,3,4,5" at the fourth. A
    // number too large for 32 bits fails through error.
    if (number.empty() || error != std::errc() || stop != end || last != (comma == std::string_view::npos)) {
      fault = "needs four line numbers for CS,RESET,SCLK,SDIO, such as 17,27,22,23";
      return std::nullopt;
    }
    if (std::find(lines.offsets.begin(), lines.offsets.begin() + static_cast<long>(i), lines.offsets[i]) !=
        lines.offsets.begin() + static_cast<long>(i)) {
      fault = "has line " + std::to_string(lines.offsets[i]) + " twice";
      return std::nullopt;
    }
    numbers = last ? std::string_view() : numbers.substr(comma + 1);
  }
  return lines;
}

std::string gpioRefusal(std::string_view parameters) {
  std::string fault;
  return parseGpioLines(parameters, fault) ? std::string() : fault;
}

std::unique_ptr<PortRoute> gpioRoute(const std::string& parameters) {
  std::string fault;
  return fixedRoute(kGpioScheme, parameters, parseGpioLines(parameters, fault).value_or(GpioLines{}).label());
}

std::unique_ptr<PortBackend> gpioBackend(const std::string& parameters, const ParportDiscovery&) {
  std::string fault;
  const std::optional<GpioLines> lines = parseGpioLines(parameters, fault);
  if (!lines) return std::make_unique<UnavailablePort>(fault);
  return std::make_unique<GpioPort>(*lines);
}

GpioPort::GpioPort(GpioLines lines, GpioCalls& calls) : lines_(std::move(lines)), calls_(calls) {}

// A destructor can't hand back an outcome, so a caller that wants to know of a failed close must
// call release() first.
GpioPort::~GpioPort() { release(); }

PortOutcome GpioPort::open() {
  if (lineFd_ >= 0) return PortOutcome::done();
  const std::string path = lines_.devicePath();
  // Neither a terminal to adopt nor a line to wait for, whatever the path is.
  const int chipFd = calls_.open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (chipFd < 0) return PortOutcome::failed("open " + path, errno);
  // The outcome is kept while the chip's descriptor is closed, which happens after a refusal as
  // well as after a success.
  const PortOutcome outcome = requestLines(chipFd, path);
  // The lines stay requested without the chip's descriptor.
  calls_.close(chipFd);
  return outcome;
}

PortOutcome GpioPort::requestLines(int chipFd, const std::string& path) {
  gpiochip_info chip{};
  if (calls_.ioctl(chipFd, GPIO_GET_CHIPINFO_IOCTL, &chip) != 0) {
    return PortOutcome::refused(path + " is not a GPIO chip (" + std::strerror(errno) + ")");
  }
  for (const std::uint32_t offset : lines_.offsets) {
    // Offsets count from 0, so a chip with 54 lines has 0 to 53. Checking here lets the refusal
    // name the chip and the offending line.
    if (offset >= chip.lines) {
      return PortOutcome::refused(kernelName(chip.name) + " has " + std::to_string(chip.lines) + " lines, no line " +
                                  std::to_string(offset));
    }
  }

  // Zeroed throughout, because the kernel refuses a request whose padding isn't zero; the zeros
  // also end the consumer name with a NUL.
  gpio_v2_line_request request{};
  // The order matters: bit i of a values or mask word means the i-th requested offset, which is
  // how wireLevels() numbers the wires.
  for (std::size_t i = 0; i < lines_.offsets.size(); ++i) request.offsets[i] = lines_.offsets[i];
  request.num_lines = static_cast<std::uint32_t>(lines_.offsets.size());
  std::strncpy(request.consumer, "vextral", sizeof request.consumer - 1);
  request.config.flags = GPIO_V2_LINE_FLAG_OUTPUT;
  request.config.num_attrs = 1;
  request.config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES;
  // The levels travel with the request, so the lines become outputs already at rest. kIdleByte is
  // 2, the chip select bit, which wireLevels() turns into 1: wire 0 high, the others low.
  request.config.attrs[0].attr.values = wireLevels(kIdleByte);
  request.config.attrs[0].mask = kAllWires;
  if (calls_.ioctl(chipFd, GPIO_V2_GET_LINE_IOCTL, &request) != 0) {
    // Saved at once, since later calls, those in holders() among them, may overwrite errno.
    const int error = errno;
    const PortOutcome outcome = PortOutcome::failed("GPIO_V2_GET_LINE", error);
    if (error != EBUSY) return outcome;
    const std::string who = holders(chipFd);
    // The list can be empty, for instance when the other consumer let go after the request failed;
    // the plain busy error is then returned.
    return who.empty() ? outcome : PortOutcome::refused(outcome.reason() + ": " + who);
  }
  lineFd_ = request.fd;
  return PortOutcome::done();
}

std::string GpioPort::holders(int chipFd) {
  std::string text;
  for (const std::uint32_t offset : lines_.offsets) {
    gpio_v2_line_info info{};
    info.offset = offset;
    // A line that can't be queried or isn't in use is passed over, so the text names just the
    // lines that stand in the way.
    if (calls_.ioctl(chipFd, GPIO_V2_GET_LINEINFO_IOCTL, &info) != 0 || (info.flags & GPIO_V2_LINE_FLAG_USED) == 0) {
      continue;
    }
    const std::string consumer = kernelName(info.consumer);
    text += (text.empty() ? "" : ", ") + ("line " + std::to_string(offset) + " is held by ") +
            (consumer.empty() ? std::string("a consumer without a name") : "\"" + consumer + "\"");
  }
  return text;
}

PortOutcome GpioPort::write(std::uint8_t byte) {
  if (lineFd_ < 0) return PortOutcome::refused("GPIO_V2_LINE_SET_VALUES failed (lines not requested)");
  gpio_v2_line_values values{};
  // Port bits become wire bits: byte 10 (chip select 2 + clock 8) gives levels 5, wires 0 and 2
  // high. The full mask makes each write set the low wires too.
  values.bits = wireLevels(byte);
  values.mask = kAllWires;
  if (calls_.ioctl(lineFd_, GPIO_V2_LINE_SET_VALUES_IOCTL, &values) != 0) {
    return PortOutcome::failed("GPIO_V2_LINE_SET_VALUES", errno);
  }
  return PortOutcome::done();
}

PortOutcome GpioPort::release() {
  if (lineFd_ < 0) return PortOutcome::done();
  // Closing the request's descriptor gives the lines back to the kernel.
  const int fd = lineFd_;
  // Cleared before the close, so that a failed close is not tried again on a number the system may
  // have given to another file, and a second release() does nothing.
  lineFd_ = -1;
  if (calls_.close(fd) != 0) return PortOutcome::failed("close", errno);
  return PortOutcome::done();
}

}  // namespace vextral
