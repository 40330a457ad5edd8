#pragma once

#include <linux/gpio.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace vextral::test {

// A GPIO chip as the kernel's character device shows it (version 2 of the
// interface): it answers the chip-information, line-information,
// line-request and set-values ioctls with the kernel's structures and error
// codes, and records every state of the requested lines with its time. It
// holds at most one request, as the back end makes.
class EmulatedGpioChip {
 public:
  struct LineState {
    std::chrono::steady_clock::time_point at;
    std::uint64_t levels;  // bit i: the level of the request's i-th line
  };

  std::string name = "gpiochip0";
  std::string label = "pinctrl-bcm2711";
  std::uint32_t lineCount = 58;
  std::map<std::uint32_t, std::string> heldBy;  // lines that another consumer has requested
  int requestError = 0;                         // the line request fails with this errno
  int setError = 0;                             // so does every set-values call

  // What the back end did.
  std::vector<std::uint32_t> requestedOffsets;  // empty while nothing is requested
  std::string consumer;
  std::uint64_t requestFlags = 0;
  std::vector<LineState> states;  // the levels the request set, then one per set-values call
  int requests = 0;
  int releases = 0;

  // Chip descriptor: 0, or -1 with errno set, as the system call returns.
  int chipIoctl(unsigned long request, void* argument) {
    switch (request) {
      case GPIO_GET_CHIPINFO_IOCTL: {
        auto& info = *static_cast<gpiochip_info*>(argument);
        info = {};
        copyName(info.name, name);
        copyName(info.label, label);
        info.lines = lineCount;
        return 0;
      }
      case GPIO_V2_GET_LINEINFO_IOCTL:
        return lineInfo(*static_cast<gpio_v2_line_info*>(argument));
      case GPIO_V2_GET_LINE_IOCTL:
        return requestLines(*static_cast<gpio_v2_line_request*>(argument));
      default:
        return fail(EINVAL);
    }
  }

  // Line-request descriptor.
  int lineIoctl(unsigned long request, void* argument) {
    if (request != GPIO_V2_LINE_SET_VALUES_IOCTL || requestedOffsets.empty()) return fail(EINVAL);
    const auto& values = *static_cast<const gpio_v2_line_values*>(argument);
    const std::uint64_t lines = (std::uint64_t{1} << requestedOffsets.size()) - 1;
    if ((values.mask & lines) == 0) return fail(EINVAL);
    // Only outputs can be set.
    if ((requestFlags & GPIO_V2_LINE_FLAG_OUTPUT) == 0) return fail(EPERM);
    if (setError != 0) return fail(setError);
    const std::uint64_t mask = values.mask & lines;
    record((levels() & ~mask) | (values.bits & mask));
    return 0;
  }

  // The request's descriptor was closed.
  void releaseLines() {
    requestedOffsets.clear();
    ++releases;
  }

  std::uint64_t levels() const { return states.empty() ? 0 : states.back().levels; }

 private:
  template <std::size_t N>
  static void copyName(char (&to)[N], const std::string& from) {
    std::strncpy(to, from.c_str(), N - 1);
  }

  static int fail(int error) {
    errno = error;
    return -1;
  }

  template <typename T, std::size_t N>
  static bool allZero(const T (&padding)[N]) {
    return std::all_of(std::begin(padding), std::end(padding), [](T value) { return value == 0; });
  }

  bool ours(std::uint32_t offset) const {
    return std::find(requestedOffsets.begin(), requestedOffsets.end(), offset) != requestedOffsets.end();
  }

  int lineInfo(gpio_v2_line_info& info) {
    if (!allZero(info.padding) || info.offset >= lineCount) return fail(EINVAL);
    const std::uint32_t offset = info.offset;
    info = {};
    info.offset = offset;
    copyName(info.name, "GPIO" + std::to_string(offset));
    if (const auto held = heldBy.find(offset); held != heldBy.end()) {
      info.flags = GPIO_V2_LINE_FLAG_USED | GPIO_V2_LINE_FLAG_OUTPUT;
      copyName(info.consumer, held->second);
    } else if (ours(offset)) {
      info.flags = GPIO_V2_LINE_FLAG_USED | requestFlags;
      copyName(info.consumer, consumer);
    } else {
      info.flags = GPIO_V2_LINE_FLAG_INPUT;
    }
    return 0;
  }

  int requestLines(gpio_v2_line_request& request) {
    const gpio_v2_line_config& config = request.config;
    if (request.num_lines == 0 || request.num_lines > GPIO_V2_LINES_MAX || !allZero(request.padding) ||
        !allZero(config.padding) || config.num_attrs > GPIO_V2_LINE_NUM_ATTRS_MAX) {
      return fail(EINVAL);
    }
    const std::uint64_t direction = config.flags & (GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_OUTPUT);
    if (direction == (GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_OUTPUT)) return fail(EINVAL);
    std::vector<std::uint32_t> offsets(request.offsets, request.offsets + request.num_lines);
    for (std::size_t i = 0; i < offsets.size(); ++i) {
      if (offsets[i] >= lineCount) return fail(EINVAL);
    }
    for (std::size_t i = 0; i < offsets.size(); ++i) {
      // A line asked for twice in one request is busy the second time.
      const bool twice = std::find(offsets.begin(), offsets.begin() + static_cast<long>(i), offsets[i]) !=
                         offsets.begin() + static_cast<long>(i);
      if (heldBy.count(offsets[i]) != 0 || ours(offsets[i]) || twice) return fail(EBUSY);
    }
    if (requestError != 0) return fail(requestError);

    std::uint64_t initial = 0;
    for (std::uint32_t i = 0; i < config.num_attrs; ++i) {
      const gpio_v2_line_config_attribute& attribute = config.attrs[i];
      if (attribute.attr.id == GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES) {
        initial = (initial & ~attribute.mask) | (attribute.attr.values & attribute.mask);
      }
    }
    requestedOffsets = std::move(offsets);
    consumer = std::string(request.consumer, strnlen(request.consumer, sizeof request.consumer));
    requestFlags = config.flags;
    ++requests;
    record((requestFlags & GPIO_V2_LINE_FLAG_OUTPUT) != 0 ? initial & ((std::uint64_t{1} << request.num_lines) - 1) : 0);
    return 0;
  }

  void record(std::uint64_t levels) { states.push_back({std::chrono::steady_clock::now(), levels}); }
};

}  // namespace vextral::test
