// Preloaded into the program by the end-to-end tests (LD_PRELOAD): an
// emulated GPIO chip answers at one device path, set up from the
// environment; every other call goes on to the C library.
//   STANDIN_GPIO_CHIP=/dev/gpiochip0   the path the chip answers at
//   STANDIN_GPIO_LINES=58              how many lines it has
//   STANDIN_GPIO_HELD=17=spi0 CS0      a line another consumer holds
//   STANDIN_GPIO_REQUEST_ERRNO=5       the line request fails with it
//   STANDIN_GPIO_LOG=FILE              one line per event:
//     "request OFFSETS CONSUMER LEVELS", "set NANOSECONDS LEVELS", "release"
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <optional>
#include <string>

#include "support/emulated_gpio_chip.h"
#include "support/gpio_stand_in.h"

namespace {

using vextral::test::EmulatedGpioChip;
using vextral::test::GpioStandIn;

// Finds the definition that comes after this library in the search order, the C library's own.
// Calling open by name here would land in the open defined below.
template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using OpenFunction = int (*)(const char*, int, ...);
using IoctlFunction = int (*)(int, unsigned long, ...);
using CloseFunction = int (*)(int);

// Looked up on the first call rather than at load, since another library's initialiser may open a
// file before this one's globals are set up.
OpenFunction realOpen() {
  static const auto function = next<OpenFunction>("open");
  return function;
}
IoctlFunction realIoctl() {
  static const auto function = next<IoctlFunction>("ioctl");
  return function;
}
CloseFunction realClose() {
  static const auto function = next<CloseFunction>("close");
  return function;
}

const char* setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// standIn_ keeps a reference to chip_, so chip_ is declared before it and the object must stay
// where it was built.
class Preload {
 public:
  Preload() {
    const char* path = setting("STANDIN_GPIO_CHIP");
    // Without a chip path standIn_ stays empty, the other settings go unread and active() is
    // false.
    if (path == nullptr) return;
    path_ = path;
    if (const char* lines = setting("STANDIN_GPIO_LINES")) chip_.lineCount = static_cast<std::uint32_t>(std::atoi(lines));
    if (const char* held = setting("STANDIN_GPIO_HELD")) {
      const std::string text = held;
      const auto equals = text.find('=');
      // For "17=spi0 CS0" the key is 17 and the holder "spi0 CS0"; without an equals sign the
      // whole text is the line number and the holder is empty.
      chip_.heldBy[static_cast<std::uint32_t>(std::stoul(text.substr(0, equals)))] =
          equals == std::string::npos ? "" : text.substr(equals + 1);
    }
    if (const char* error = setting("STANDIN_GPIO_REQUEST_ERRNO")) chip_.requestError = std::atoi(error);
    if (const char* log = setting("STANDIN_GPIO_LOG")) {
      // Calls the real open directly: the open below would ask preload() for the instance whose
      // constructor is still running.
      logFd_ = realOpen()(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    standIn_.emplace(path_, chip_, GpioStandIn::RealCalls{realOpen(), realIoctl(), realClose()});
  }

  bool answersFor(const char* path) const { return standIn_ && path != nullptr && path_ == path; }
  bool active() const { return standIn_.has_value(); }
  GpioStandIn& standIn() { return *standIn_; }
  int logFd() const { return logFd_; }

  // Writes what the chip saw since the last call.
  void log() {
    if (logFd_ < 0) return;
    std::string text;
    if (chip_.requests > requestsLogged_) {
      requestsLogged_ = chip_.requests;
      text += "request ";
      for (std::size_t i = 0; i < chip_.requestedOffsets.size(); ++i) {
        text += (i == 0 ? "" : ",") + std::to_string(chip_.requestedOffsets[i]);
      }
      text += " " + chip_.consumer + " " + std::to_string(chip_.levels()) + "\n";
      // The request line already gives the levels, so states recorded up to here are not written
      // again as set lines.
      statesLogged_ = chip_.states.size();
    }
    for (; statesLogged_ < chip_.states.size(); ++statesLogged_) {
      const auto& state = chip_.states[statesLogged_];
      text += "set " + std::to_string(state.at.time_since_epoch().count()) + " " + std::to_string(state.levels) + "\n";
    }
    for (; releasesLogged_ < chip_.releases; ++releasesLogged_) text += "release\n";
    if (!text.empty() && ::write(logFd_, text.data(), text.size()) < 0) return;
  }

 private:
  std::string path_;
  EmulatedGpioChip chip_;
  std::optional<GpioStandIn> standIn_;
  int logFd_ = -1;
  int requestsLogged_ = 0;
  std::size_t statesLogged_ = 0;
  int releasesLogged_ = 0;
};

// Built by the first intercepted call, which is when the environment is read; later changes to it
// have no effect.
Preload& preload() {
  static Preload instance;
  return instance;
}

// Shared by open and open64. A null path never matches the chip's and goes on to the real open.
int openFile(const char* path, int flags, va_list arguments) {
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
  if (!preload().answersFor(path)) return realOpen()(path, flags, mode);
  return preload().standIn().open(path, flags);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const int fd = openFile(path, flags, arguments);
  va_end(arguments);
  return fd;
}

// Programs built with 64-bit file offsets call this name instead of open; without it they would
// bypass the chip.
int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const int fd = openFile(path, flags, arguments);
  va_end(arguments);
  return fd;
}

int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  if (!preload().active()) return realIoctl()(fd, request, argument);
  const int result = preload().standIn().ioctl(fd, request, argument);
  preload().log();
  return result;
}

int close(int fd) {
  if (!preload().active() || fd == preload().logFd()) return realClose()(fd);
  // Logged after the close, so that a release it causes is written at once.
  const int result = preload().standIn().close(fd);
  preload().log();
  return result;
}

}  // extern "C"
