#include "remote/cat_terminal.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace vextral {

namespace {

constexpr std::string_view kPseudoTerminals = "/dev/pts/";
// Read no more while this much waits, or while this many replies wait unread.
constexpr std::size_t kMaxBufferedInput = 4 * 1024;
constexpr std::size_t kMaxUnsentBytes = 16 * 1024;

std::string failure(const std::filesystem::path& path, const std::string& why) {
  return "cannot make " + path.string() + ": " + why;
}

std::string systemFailure(const std::filesystem::path& path, std::string_view step) {
  return failure(path, std::string(step) + " failed (" + std::strerror(errno) + ")");
}

std::optional<std::string> linkTarget(const std::filesystem::path& path) {
  std::array<char, 4096> target{};
  const ssize_t length = ::readlink(path.c_str(), target.data(), target.size() - 1);
  if (length < 0) return std::nullopt;
  return std::string(target.data(), static_cast<std::size_t>(length));
}

// Why path may not be made or replaced; nothing when it may.
std::optional<std::string> refusal(const std::filesystem::path& path) {
  const std::filesystem::path directory = path.has_parent_path() ? path.parent_path() : ".";
  struct stat info {};
  if (::stat(directory.c_str(), &info) != 0) return failure(path, directory.string() + ": " + std::strerror(errno));
  // Anyone could put a link of their own there, or take ours away.
  if ((info.st_mode & S_IWOTH) != 0) return failure(path, directory.string() + " is writable by every user");
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return failure(path, std::strerror(errno));
  }
  const std::optional<std::string> target = S_ISLNK(info.st_mode) ? linkTarget(path) : std::nullopt;
  if (!target || info.st_uid != ::geteuid() || !target->starts_with(kPseudoTerminals)) {
    return failure(path, "it exists, and is not a link that vextral made");
  }
  return std::nullopt;
}

void makeRaw(int fd) {
  termios modes{};
  if (::tcgetattr(fd, &modes) != 0) return;
  ::cfmakeraw(&modes);
  ::tcsetattr(fd, TCSANOW, &modes);
}

}  // namespace

std::filesystem::path defaultCatPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return {};
  return std::filesystem::path(runtime) / "vextral-cat";
}

CatTerminal::Open CatTerminal::open(const std::filesystem::path& path) {
  if (auto why = refusal(path)) return {nullptr, *why};
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return {nullptr, systemFailure(path, "posix_openpt")};
  std::array<char, 128> name{};
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name.data(), name.size()) != 0 ||
      ::fcntl(master, F_SETFL, O_NONBLOCK) != 0) {
    Open failed{nullptr, systemFailure(path, "pseudo-terminal set-up")};
    ::close(master);
    return failed;
  }
  const std::string device = name.data();
  const int slave = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  // Opened before the watch: this side is no client.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  const auto cleanUp = [&] {
    if (watch >= 0) ::close(watch);
    if (slave >= 0) ::close(slave);
    ::close(master);
  };
  if (slave < 0 || watch < 0 || ::inotify_add_watch(watch, device.c_str(), IN_OPEN | IN_CLOSE) < 0) {
    Open failed{nullptr, systemFailure(path, slave < 0 ? "opening " + device : std::string("inotify"))};
    cleanUp();
    return failed;
  }
  makeRaw(slave);
  // A name of its own beside path, then renamed over it, so that path is
  // never missing or half made for a program that looks.
  const std::filesystem::path temporary =
      path.string() + ".new-" + std::to_string(::getpid());
  ::unlink(temporary.c_str());
  if (::symlink(device.c_str(), temporary.c_str()) != 0) {
    Open failed{nullptr, systemFailure(path, "symlink")};
    cleanUp();
    return failed;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    Open failed{nullptr, systemFailure(path, "rename")};
    ::unlink(temporary.c_str());
    cleanUp();
    return failed;
  }
  return {std::unique_ptr<CatTerminal>(new CatTerminal(master, slave, watch, path, device)), {}};
}

CatTerminal::CatTerminal(int master, int slave, int watch, std::filesystem::path path, std::string device)
    : master_(master), slave_(slave), watch_(watch), path_(std::move(path)), device_(std::move(device)) {}

void CatTerminal::serveSessions(SessionFactory sessions) {
  if (!session_) session_ = sessions();
}

CatTerminal::~CatTerminal() {
  // Another run may have taken the name over since.
  if (linkTarget(path_) == device_) ::unlink(path_.c_str());
  ::close(watch_);
  ::close(slave_);
  ::close(master_);
}

void CatTerminal::pollFds(std::vector<pollfd>& fds) const {
  short events = 0;
  if (session_ && session_->bufferedBytes() < kMaxBufferedInput && unsent_.size() < kMaxUnsentBytes) {
    events |= POLLIN;
  }
  if (!unsent_.empty()) events |= POLLOUT;
  fds.push_back({watch_, POLLIN, 0});
  fds.push_back({master_, events, 0});
}

bool CatTerminal::hasWork() const { return session_ && session_->hasWork(); }

std::optional<PanelCommand> CatTerminal::takeCommand() {
  return session_ ? session_->takeCommand() : std::nullopt;
}

void CatTerminal::completeCommand(CommandOutcome outcome) {
  if (session_) session_->complete(outcome, unsent_);
}

void CatTerminal::onReady(const std::vector<pollfd>& fds) {
  for (const pollfd& ready : fds) {
    // Opens and closes first: bytes that came with an open belong to the new client.
    if (ready.fd == watch_ && (ready.revents & POLLIN) != 0) readOpensAndCloses();
  }
  if (!session_) return;
  for (const pollfd& ready : fds) {
    if (ready.fd == master_ && (ready.revents & POLLIN) != 0) readInput();
  }
  session_->answer(unsent_);
  writeReplies();
}

void CatTerminal::readOpensAndCloses() {
  const std::size_t before = clients_;
  bool lastClosed = false;
  alignas(inotify_event) std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t count = ::read(watch_, buffer.data(), buffer.size());
    if (count <= 0) break;
    for (std::size_t offset = 0; offset < static_cast<std::size_t>(count);) {
      inotify_event event{};
      std::memcpy(&event, buffer.data() + offset, sizeof event);
      offset += sizeof event + event.len;
      if ((event.mask & IN_OPEN) != 0) {
        // Replies the last program left unread would greet this one.
        if (clients_++ == 0) dropUnread();
      } else if ((event.mask & IN_CLOSE) != 0 && clients_ > 0 && --clients_ == 0) {
        // What the program wrote before it closed is carried out, as a rig
        // would; a command it left unfinished would spoil the next one's.
        if (session_) {
          readInput();
          session_->endInput();
        }
        dropUnread();
        lastClosed = true;
      }
    }
  }
  // For the next program, whatever the last one set; not while a new one
  // may be setting the line its own way.
  if (lastClosed && clients_ == 0) makeRaw(slave_);
  if (clients_ != before && clientsChanged_) clientsChanged_();
}

void CatTerminal::dropUnread() {
  ::tcflush(slave_, TCIFLUSH);
  unsent_.clear();
}

void CatTerminal::readInput() {
  std::array<char, 1024> buffer{};
  while (session_->bufferedBytes() < kMaxBufferedInput) {
    const ssize_t count = ::read(master_, buffer.data(), buffer.size());
    if (count > 0) {
      session_->receive(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

void CatTerminal::writeReplies() {
  while (!unsent_.empty()) {
    const ssize_t written = ::write(master_, unsent_.data(), unsent_.size());
    if (written > 0) {
      unsent_.erase(0, static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

}  // namespace vextral
