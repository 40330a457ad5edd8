#include "console/entry.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "common/same_file.h"
#include "common/signals.h"
#include "console/command_line.h"
#include "console/remote_control.h"
#include "console/program.h"
#include "console/service.h"
#include "console/settings_file.h"
#include "console/termination.h"
#include "link/link_port.h"
#include "ui/headless_display.h"
#include "ui/stream_key_source.h"
#include "ui/terminal/terminal.h"
#include "ui/text_screen.h"
#include "ui/window_loader.h"

namespace vextral {

namespace {

constexpr int kUsageStatus = 2;

// A terminal on standard input while the screen goes elsewhere: its bytes
// are keys, unbuffered and unechoed, until the program ends.
class RawInput {
 public:
  explicit RawInput(int fd) : fd_(fd) {
    if (tcgetattr(fd_, &saved_) != 0) return;
    termios raw = saved_;
    cfmakeraw(&raw);
    raw.c_oflag = saved_.c_oflag;  // keep the output as it was
    if (tcsetattr(fd_, TCSANOW, &raw) != 0) return;
    active_ = true;
    signals::armRestore(fd_, saved_, {});
  }
  ~RawInput() {
    if (!active_) return;
    signals::disarmRestore();
    tcsetattr(fd_, TCSANOW, &saved_);
  }
  RawInput(const RawInput&) = delete;
  RawInput& operator=(const RawInput&) = delete;

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

// The display and the keyboard the program runs on, and what they hold.
struct Platform {
  std::unique_ptr<LoadedWindow> window;
  std::unique_ptr<Terminal> terminal;
  std::unique_ptr<HeadlessDisplay> headless;
  std::unique_ptr<StreamKeySource> redirectedKeys;
  std::unique_ptr<RawInput> rawInput;
  std::unique_ptr<TerminationWatch> watchedKeys;
  std::unique_ptr<ServiceDisplay> serviceDisplay;
  std::unique_ptr<ServiceKeys> serviceKeys;
  int ttyFd = -1;
  Display* display = nullptr;
  KeySource* keys = nullptr;

  ~Platform() {
    // The terminal is given back before anything is printed on it.
    terminal.reset();
    window.reset();
    rawInput.reset();
    if (ttyFd >= 0) close(ttyFd);
  }
};

// How long a note stays readable on the terminal before the screen covers it.
constexpr int kNoteReadMs = 2000;

// A note on the terminal that the screen is about to cover stays a moment,
// or until a key is typed (and then taken as the screen's first key); a
// signal cuts it short.
void letTheNoteBeRead() {
  if (!isatty(STDERR_FILENO) || !isatty(STDOUT_FILENO)) return;
  pollfd key{STDIN_FILENO, POLLIN, 0};
  ::poll(&key, isatty(STDIN_FILENO) ? 1 : 0, kNoteReadMs);
}

void openWindow(const CommandLine& options, Platform& platform) {
  std::string whyNot;
  platform.window = LoadedWindow::open(options.scale, whyNot);
  if (!platform.window) {
    const bool onTheTerminal = isatty(STDOUT_FILENO);
    std::cerr << "vextral: no window: " << whyNot << (onTheTerminal ? "; using the terminal\n" : "; drawing nothing\n");
    if (onTheTerminal) letTheNoteBeRead();
    return;
  }
  platform.display = &platform.window->display();
  platform.keys = &platform.window->keys();
}

// Drawing blind on a terminal would read its escape sequences as keys.
void sayTerminalUnusable(const std::string& why) {
  std::cerr << "vextral: " << why
            << "; set TERM to this terminal's type (for example TERM=xterm-256color), or use --window\n";
}

// Too few descriptors, or the like: no fault of the terminal's type.
void sayTerminalUnopened(const std::system_error& error) { std::cerr << "vextral: " << error.what() << '\n'; }

// False when the terminal cannot be used (and that has been said).
bool openTerminal(Platform& platform) {
  const bool keysFromTerminal = isatty(STDIN_FILENO);
  TerminalOptions terminalOptions;
  terminalOptions.outputFd = STDOUT_FILENO;
  if (keysFromTerminal) {
    terminalOptions.inputFd = STDIN_FILENO;
  } else {
    // Keys come from the redirected input, but curses still reads a
    // terminal: the controlling one.
    platform.ttyFd = open("/dev/tty", O_RDWR | O_CLOEXEC);
    terminalOptions.inputFd = platform.ttyFd >= 0 ? platform.ttyFd : STDOUT_FILENO;
  }
  try {
    platform.terminal = std::make_unique<Terminal>(terminalOptions);
  } catch (const std::system_error& error) {
    sayTerminalUnopened(error);
    return false;
  } catch (const std::runtime_error& error) {
    sayTerminalUnusable(error.what());
    return false;
  }
  platform.display = platform.terminal.get();
  if (keysFromTerminal) {
    platform.keys = platform.terminal.get();
  } else {
    platform.redirectedKeys = std::make_unique<StreamKeySource>(STDIN_FILENO);
    platform.keys = platform.redirectedKeys.get();
  }
  return true;
}

// The final screen of a headless run on standard output; false, with errno
// set, when it could not all be written. A reader that has gone is such a
// failure (EPIPE), not a death by SIGPIPE.
bool writeFinalScreen(const std::string& text) {
  const signals::Ignored brokenPipe(SIGPIPE);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Standard output is no terminal: nothing is drawn, keys come from standard
// input, and termination signals end the run through its normal end.
void goHeadless(Platform& platform) {
  platform.headless = std::make_unique<HeadlessDisplay>(std::cerr);
  platform.display = platform.headless.get();
  if (isatty(STDIN_FILENO)) platform.rawInput = std::make_unique<RawInput>(STDIN_FILENO);
  platform.redirectedKeys = std::make_unique<StreamKeySource>(STDIN_FILENO);
  signals::catchTermination();
  platform.watchedKeys = std::make_unique<TerminationWatch>(*platform.redirectedKeys);
  platform.keys = platform.watchedKeys.get();
}

// A service: no screen, and standard input is not read at all; the
// termination signals are its only input.
void goService(Platform& platform, Service& service) {
  platform.serviceDisplay = std::make_unique<ServiceDisplay>(service.notifier());
  platform.serviceKeys = std::make_unique<ServiceKeys>(service);
  signals::catchTermination();
  platform.display = platform.serviceDisplay.get();
  platform.keys = platform.serviceKeys.get();
}

// What the program tells a service's log instead of showing it.
Unattended serviceLogging(Service& service) {
  ServiceLog& log = service.log();
  const std::string file = service.fileName();
  return Unattended{
      [&log, file](const Settings& settings) { log.settingsLoaded(file, settings); },
      [&log, file](const std::string& why, const Settings& settings) { log.settingsDefaulted(file, why, settings); },
      [&log](const std::string& cause, const Settings& settings) { log.fault(cause, settings); }};
}

int run(const CommandLine& options) {
  std::optional<Service> service;
  if (options.service) {
    service.emplace(std::cerr, ".");
    service->log().started(VEXTRAL_VERSION);
  }
  // The trace is created before the settings are read, and would replace them.
  if (!options.port.traceFile.empty() && namesSameFile(options.port.traceFile, SettingsFile::kFileName)) {
    std::cerr << "vextral: --trace=" << options.port.traceFile << " names the settings file "
              << SettingsFile::kFileName << "; choose another file for the trace\n";
    return kUsageStatus;
  }
  if (!options.service && !options.window && isatty(STDOUT_FILENO)) {
    const char* type = std::getenv("TERM");
    try {
      if (const std::string why = unusableTerminalType(type != nullptr ? type : "", STDOUT_FILENO); !why.empty()) {
        sayTerminalUnusable(why);
        return kUsageStatus;
      }
    } catch (const std::system_error& error) {
      sayTerminalUnopened(error);
      return kUsageStatus;
    }
  }
  // Listening and the CAT link come before the port, the trace and the
  // screen: a run that cannot make them ends before anything is opened or
  // shown, and the warning stands only for a server that listens.
  std::unique_ptr<RemoteControl> remote;
  if (options.listen || options.cat) {
    std::string remoteError;
    remote = RemoteControl::open(options.listen, options.cat, options.catModel, options.rigFrequency, remoteError);
    if (!remote) {
      std::cerr << "vextral: " << remoteError << '\n';
      return kUsageStatus;
    }
    if (remote->listens() && isBeyondLoopback(remote->address())) {
      std::cerr << "vextral: listening on " << formatListenAddress(remote->address())
                << ": the panel can be tuned from beyond this machine\n";
    }
  }

  std::optional<LinkPort> port;
  try {
    port.emplace(options.port);
  } catch (const std::runtime_error& error) {
    std::cerr << "vextral: " << error.what() << '\n';
    return kUsageStatus;
  }

  TextScreen screen;
  std::string fatalMessage;
  // What the port line can no longer show, for the terminal once it is given back.
  std::vector<std::string> portNotes;
  int status = 0;
  {
    Platform platform;
    if (service) goService(platform, *service);
    if (options.window) openWindow(options, platform);
    if (platform.display == nullptr && isatty(STDOUT_FILENO) && !openTerminal(platform)) return kUsageStatus;
    if (platform.display == nullptr) goHeadless(platform);

    bool ending = false;
    Program program(screen, *platform.display, *platform.keys, *port, ".");
    FramePresenter& frames = program.frames();
    // The port line, with the remote endpoints' state after it.
    std::string portLine;
    const auto showPortLine = [&frames, &portLine, &remote] {
      frames.setPortLine(portLineWithRemote(portLine, remote.get()));
    };
    port->onEvent([&ending, &portNotes, &portLine, &showPortLine, &service](const PortEvent& event) {
      if (service) service->log().port(event);
      if (ending || event.kind == PortEvent::Kind::releaseFailed) {
        if (service) return;  // logged as it happened
        portNotes.push_back(event.text);
      } else {
        portLine = event.portLine;
        showPortLine();
      }
    });
    if (remote) {
      remote->attach(program);
      // Without a screen the port line is a log: clients get a line each
      // rather than the whole line again.
      if (platform.headless) {
        remote->logClients([](const std::string& line) { std::cerr << line << '\n' << std::flush; });
      } else {
        remote->onStatusChange(showPortLine);
      }
      if (!portLine.empty()) showPortLine();
    }
    if (service) {
      program.runUnattended(serviceLogging(*service));
      service->keep(program.settings());
      // The status line's note of a file problem (no key here ends it) lasts
      // until the file has been written.
      service->onSaved([&program] { program.frames().setNotice(""); });
      service->onReady([&service, &remote] {
        for (const std::string& endpoint : remote->endpointLabels()) service->log().listening(endpoint);
        service->notifier().ready();
      });
      remote->logClients([&service](const std::string& line) { service->log().remote(line); });
      program.events().add(*service);
    }
    status = program.run();
    remote.reset();  // clients are closed before the port goes
    fatalMessage = program.fatalMessage();
    ending = true;
    port->release();  // gives up the port and closes the trace
    if (platform.headless && !writeFinalScreen(screen.dumpText())) {
      std::cerr << "vextral: the final screen could not be written to standard output: " << std::strerror(errno)
                << '\n';
      if (status == 0) status = 1;
    }
  }
  for (const std::string& note : portNotes) std::cerr << "vextral: " << note << '\n';
  if (!fatalMessage.empty()) std::cerr << "vextral: " << fatalMessage << '\n';
  if (service) service->log().stopped(status);
  return status;
}

}  // namespace

int runVextral(int argc, char* argv[]) {
  // Every message says "vextral: ", whatever path the program was started by.
  const std::string name = "vextral";
  const CommandLineResult parsed = parseCommandLine(argc, argv);
  if (!parsed.options) {
    std::cerr << name << ": " << parsed.error << '\n' << usageText(name);
    return kUsageStatus;
  }
  const CommandLine& options = *parsed.options;
  if (options.help) {
    std::cout << usageText(name);
    return 0;
  }
  if (options.version) {
    std::cout << "vextral " << VEXTRAL_VERSION << '\n';
    return 0;
  }
  return run(options);
}

}  // namespace vextral
