#pragma once

// A virtual X server for whole-program tests of the window: the program runs
// on it as on a desktop, keys are typed with xdotool, screenshots are taken
// with xwd, and the window is closed the way a window manager closes it.

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vextral::test {

using Clock = std::chrono::steady_clock;

// A child process with its standard output in a pipe.
struct Child {
  pid_t pid = -1;
  int output = -1;
};

// Starts argv[0] (searched in PATH) with extra environment variables, in a
// directory; its standard error goes to errorFile, else to errorFd, else
// nowhere. keepFd stays open in the child.
inline Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                   const std::string& directory = "", int keepFd = -1, const std::string& errorFile = "",
                   int errorFd = -1) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // The extra variables replace inherited ones of the same name.
  std::vector<std::string> env = extraEnv;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& extra : extraEnv) replaced |= extra.rfind(name, 0) == 0;
    if (!replaced) env.push_back(entry);
  }
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  args.push_back(nullptr);
  envp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    const int error = !errorFile.empty() ? open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                      : errorFd >= 0       ? errorFd
                                           : null;
    dup2(error < 0 ? null : error, STDERR_FILENO);
    if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
  close(pipeFds[1]);
  if (pid < 0) throw std::runtime_error("fork failed");
  return {pid, pipeFds[0]};
}

inline std::string readAll(int fd) {
  std::string text;
  char buffer[65536];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(got));
  close(fd);
  return text;
}

// The exit status, or nothing when the process is still running after the
// timeout. A process killed by a signal counts as 128 + its number.
inline std::optional<int> waitExit(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Both pipes read to their ends together, so that a child that fills one
// of them is never left waiting.
inline void readBoth(int outputFd, int errorFd, std::string& output, std::string& errors) {
  pollfd fds[2] = {{outputFd, POLLIN, 0}, {errorFd, POLLIN, 0}};
  std::string* texts[2] = {&output, &errors};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        texts[i]->append(buffer, std::size_t(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
}

// Runs a command to its end; its standard output. A failure says what the
// command wrote on its standard error.
inline std::string run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  int errorPipe[2];
  if (pipe2(errorPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const Child child = spawn(argv, env, "", -1, "", errorPipe[1]);
  close(errorPipe[1]);
  std::string output, errors;
  readBoth(child.output, errorPipe[0], output, errors);
  // Both pipes are closed: the command has ended or is about to.
  const std::optional<int> status = waitExit(child.pid, std::chrono::seconds(60));
  if (!status) {
    kill(child.pid, SIGKILL);
    waitExit(child.pid, std::chrono::seconds(10));
  }
  if (status != 0) {
    throw std::runtime_error(argv[0] + (status ? " failed with status " + std::to_string(*status) : " did not end") +
                             ": " + errors);
  }
  return output;
}

// An RGB picture, as xwd saw a window.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;  // 0xRRGGBB, row by row
  std::uint32_t at(int x, int y) const { return rgb[std::size_t(y) * width + x]; }
};

inline std::uint32_t bigEndian32(const std::string& data, std::size_t at) {
  const auto b = [&](std::size_t i) { return std::uint32_t(static_cast<std::uint8_t>(data[at + i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// XWD: a header of big-endian 32-bit fields, the window name, a colour map,
// then the pixels in the byte order the header gives.
inline Picture parseXwd(const std::string& data) {
  if (data.size() < 100) throw std::runtime_error("short XWD file");
  const auto field = [&](int index) { return bigEndian32(data, std::size_t(index) * 4); };
  const std::uint32_t headerSize = field(0), version = field(1), width = field(4), height = field(5);
  const std::uint32_t byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12);
  const std::uint32_t redMask = field(14), greenMask = field(15), blueMask = field(16), colours = field(19);
  if (version != 7 || bitsPerPixel != 32) throw std::runtime_error("unexpected XWD format");
  const std::size_t pixels = headerSize + std::size_t(colours) * 12;
  if (data.size() < pixels + std::size_t(bytesPerLine) * height) throw std::runtime_error("short XWD pixels");
  const auto component = [](std::uint32_t value, std::uint32_t mask) {
    return (value & mask) >> __builtin_ctz(mask);
  };
  Picture picture{int(width), int(height), {}};
  picture.rgb.reserve(std::size_t(width) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t at = pixels + std::size_t(y) * bytesPerLine + std::size_t(x) * 4;
      std::uint32_t value = 0;
      for (int i = 0; i < 4; ++i) {
        const std::uint32_t byte = static_cast<std::uint8_t>(data[at + i]);
        value |= byteOrder == 0 ? byte << (8 * i) : byte << (8 * (3 - i));
      }
      picture.rgb.push_back(component(value, redMask) << 16 | component(value, greenMask) << 8 |
                            component(value, blueMask));
    }
  }
  return picture;
}

// Xvfb on a display number it picks itself, for the life of the object.
class VirtualDesktop {
 public:
  explicit VirtualDesktop(const std::string& screen = "1024x768x24") {
    // What the server says goes to a file of its own, unnamed, so that a
    // server that does not start can say why.
    messages_ = open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // -noreset: by default the server resets when its last client leaves,
    // and drops every connection still being set up at that moment. Each
    // xdotool or xwd run is a client that leaves, so a program starting
    // just then would find no X server at all.
    server_ = spawn({"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0", screen, "-nolisten", "tcp",
                     "-noreset"},
                    {}, "", ready[1], "", messages_);
    close(ready[1]);
    // The server writes its display number once it takes connections; a
    // server that ends, or does not get that far in a minute, has failed.
    std::string number;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    for (char ch = 0; ch != '\n';) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd readable{ready[0], POLLIN, 0};
      const int polled = left > 0 ? poll(&readable, 1, int(left)) : 0;
      if (polled < 0 && errno == EINTR) continue;
      if (polled <= 0 || read(ready[0], &ch, 1) != 1) break;
      if (ch != '\n') number += ch;
    }
    close(ready[0]);
    if (number.empty()) {
      const std::string messages = serverMessages();
      stopServer();
      throw std::runtime_error("Xvfb did not start: " + messages);
    }
    display_ = ":" + number;
  }
  ~VirtualDesktop() { stopServer(); }
  VirtualDesktop(const VirtualDesktop&) = delete;
  VirtualDesktop& operator=(const VirtualDesktop&) = delete;

  const std::string& display() const { return display_; }
  std::string environment() const { return "DISPLAY=" + display_; }

  std::string tool(const std::vector<std::string>& argv) const { return run(argv, {environment()}); }

  // The id of the visible window of that title, once it is there.
  std::optional<unsigned long> findWindow(const std::string& title, std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      const Child child = spawn({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, {environment()});
      const std::string found = readAll(child.output);
      waitExit(child.pid, std::chrono::seconds(10));
      if (!found.empty()) return std::stoul(found);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
  }

  Picture screenshot(unsigned long window) const {
    return parseXwd(tool({"xwd", "-silent", "-id", std::to_string(window)}));
  }

  // Screenshots until one satisfies the test; the last one taken.
  Picture waitForPicture(unsigned long window, const std::function<bool(const Picture&)>& test,
                         std::chrono::milliseconds timeout = std::chrono::seconds(15)) const {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      Picture picture = screenshot(window);
      if (test(picture) || Clock::now() >= deadline) return picture;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  }

  // Types X key names (Return, Right, F1, f, ...) into the window.
  void typeKeys(unsigned long window, const std::vector<std::string>& keys) const {
    tool({"xdotool", "windowfocus", "--sync", std::to_string(window)});
    std::vector<std::string> argv = {"xdotool", "key", "--delay", "30"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    tool(argv);
  }

  // The server ends at once, as a desktop that crashes does; every client's
  // connection is lost.
  void killServer() {
    kill(server_.pid, SIGKILL);
    serverGone_ = waitExit(server_.pid, std::chrono::seconds(10)).has_value();
  }

  // What a window manager sends when the operator closes the window.
  void closeWindow(unsigned long window) const {
    ::Display* display = XOpenDisplay(display_.c_str());
    if (!display) throw std::runtime_error("cannot open " + display_);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
  }

 private:
  void stopServer() {
    if (!serverGone_) {
      kill(server_.pid, SIGTERM);
      if (!waitExit(server_.pid, std::chrono::seconds(10))) {
        kill(server_.pid, SIGKILL);
        waitExit(server_.pid, std::chrono::seconds(10));
      }
    }
    close(server_.output);
    if (messages_ >= 0) close(messages_);
    messages_ = -1;
  }

  std::string serverMessages() const {
    std::string text;
    char buffer[4096];
    for (ssize_t got; messages_ >= 0 && (got = pread(messages_, buffer, sizeof buffer, off_t(text.size()))) > 0;) {
      text.append(buffer, std::size_t(got));
    }
    return text;
  }

  Child server_;
  bool serverGone_ = false;
  int messages_ = -1;
  std::string display_;
};

// Every window put on the desktop's screen (mapped as a top-level window)
// from the moment this is made on, in order: a program that shows a window
// and replaces it shows here twice.
class MappedWindows {
 public:
  explicit MappedWindows(const VirtualDesktop& desktop) : display_(XOpenDisplay(desktop.display().c_str())) {
    if (!display_) throw std::runtime_error("cannot open " + desktop.display());
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, False);  // watching from here on
  }
  ~MappedWindows() { XCloseDisplay(display_); }
  MappedWindows(const MappedWindows&) = delete;
  MappedWindows& operator=(const MappedWindows&) = delete;

  // Those mapped until now.
  std::vector<unsigned long> seen() {
    XSync(display_, False);  // every event the server sent before this is in
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == MapNotify && event.xmap.event == DefaultRootWindow(display_)) {
        windows_.push_back(event.xmap.window);
      }
    }
    return windows_;
  }

 private:
  ::Display* display_;
  std::vector<unsigned long> windows_;
};

}  // namespace vextral::test
