#include "console/file_replacement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <deque>
#include <string>
#include <thread>
#include <system_error>

#include "common/program_error.h"
#include "common/signals.h"
#include "console/file_error.h"

namespace vextral {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(int error, FileStep step) {
  throw ProgramError(fileErrorMessage(error, step));
}

// The kernel's protected-symlinks rule: in a sticky, world-writable
// directory a link is followed only when it belongs to the user who follows
// it or to the directory's owner, so that nobody can point another user's
// file at one of theirs.
void requireTrustedLink(const fs::path& directory, const struct stat& link, FileStep step) {
  if (link.st_uid == ::geteuid()) return;
  struct stat status {};
  if (::stat(directory.empty() ? "." : directory.c_str(), &status) != 0) fail(errno, step);
  const bool shared = (status.st_mode & S_ISVTX) != 0 && (status.st_mode & S_IWOTH) != 0;
  if (shared && status.st_uid != link.st_uid) throw ProgramError(std::string(kForeignLinkMessage));
}

// The path with every symbolic link on it followed under the rule above, the
// directories on the way as well as the last name, which need not exist yet.
// What it gives has no link left to follow, so opening it without following
// links opens what was checked.
fs::path followTrustedLinks(const fs::path& path, FileStep step) {
  constexpr int kMaxLinks = 40;
  int links = 0;
  std::deque<fs::path> rest(path.begin(), path.end());
  fs::path resolved;
  while (!rest.empty()) {
    const fs::path name = rest.front();
    rest.pop_front();
    if (name.empty() || name == ".") continue;
    if (name == fs::path("/")) {
      resolved = name;
      continue;
    }
    // Up from a directory the walk has come down into drops its name; the
    // root has no parent, and from the current directory (or above it)
    // there is only one more step up.
    if (name == "..") {
      if (resolved == fs::path("/")) continue;
      if (!resolved.empty() && resolved.filename() != "..") {
        resolved = resolved.parent_path();
        continue;
      }
    }
    const fs::path next = resolved / name;
    struct stat status {};
    if (::lstat(next.c_str(), &status) != 0) {
      if (errno == ENOENT && rest.empty()) return next;
      fail(errno, step);
    }
    if (!S_ISLNK(status.st_mode)) {
      resolved = next;
      continue;
    }
    if (++links > kMaxLinks) fail(ELOOP, step);
    requireTrustedLink(resolved, status, step);
    std::error_code error;
    const fs::path target = fs::read_symlink(next, error);
    if (error) fail(error.value(), step);
    rest.insert(rest.begin(), target.begin(), target.end());
  }
  return resolved.empty() ? fs::path(".") : resolved;
}

constexpr int kOpenFlags = O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;

// Takes a descriptor just opened on what the path names, which has to be a
// regular file; opened says what it is. The name may have been replaced since
// it was looked at (another instance saving): the file it names now is the
// one to use. The open flags keep a pipe put there from blocking the open and
// a link put there unfollowed.
FileDescriptor checkedRegular(int fd, FileStep step, struct stat& opened) {
  FileDescriptor file(fd);
  if (file.get() < 0) fail(errno, step);
  if (::fstat(file.get(), &opened) != 0) fail(errno, step);
  if (!S_ISREG(opened.st_mode)) fail(kNotRegularFile, step);
  return file;
}

// The status of the regular file at path, which has no more links to follow.
// False when there is none of that name.
bool regularStatus(const fs::path& path, FileStep step, struct stat& status) {
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return false;
    fail(errno, step);
  }
  if (!S_ISREG(status.st_mode)) fail(kNotRegularFile, step);
  return true;
}

// 0, or the reason the bytes could not all be written.
int writeAllAt(int fd, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
    const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(written));
    offset += written;
  }
  return 0;
}

bool noRoom(int error) { return error == ENOSPC || error == EDQUOT; }

void syncToDisk(int fd) {
  if (::fsync(fd) != 0) fail(errno, FileStep::Write);
}

// A new file beside the target, removed again unless it has been renamed.
class TemporaryFile {
 public:
  // False, with errno set, when the directory refuses the new entry.
  static bool create(const fs::path& target, mode_t mode, TemporaryFile& out) {
    constexpr int kAttempts = 100;
    static unsigned counter = 0;
    const fs::path directory = target.parent_path();
    for (int i = 0; i < kAttempts; ++i) {
      const std::string name = "." + target.filename().string() + "." +
                               std::to_string(::getpid()) + "." + std::to_string(++counter);
      const fs::path path = directory / name;
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (fd >= 0) {
        out.path_ = path;
        out.fd_ = fd;
        return true;
      }
      if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
  }

  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  int fd() const { return fd_; }
  const fs::path& path() const { return path_; }

  void close() {
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) fail(errno, FileStep::Write);
  }

  void renamed() { path_.clear(); }

 private:
  fs::path path_;
  int fd_ = -1;
};

// Writes the bytes to a temporary file and renames it over target. old is
// the status of the file being replaced, or null for a new one. Returns
// false, leaving nothing behind, when an existing file cannot be replaced
// this way although it may be written: the directory refuses the new entry,
// has no room or inode left for it, or the new file cannot be given the old
// one's owner (only root may do that).
bool replaceByRename(const fs::path& target, std::string_view bytes, const struct stat* old) {
  TemporaryFile temporary;
  if (!TemporaryFile::create(target, old ? S_IRUSR | S_IWUSR : 0666, temporary)) {
    if (old && (errno == EACCES || errno == EPERM || noRoom(errno))) return false;
    fail(errno, FileStep::Create);
  }
  if (old) {
    if ((old->st_uid != ::geteuid() || old->st_gid != ::getegid()) &&
        ::fchown(temporary.fd(), old->st_uid, old->st_gid) != 0) {
      return false;
    }
    if (::fchmod(temporary.fd(), old->st_mode & 07777) != 0) return false;
  }
  int error = writeAllAt(temporary.fd(), bytes, 0);
  if (error == 0 && ::fsync(temporary.fd()) != 0) error = errno;
  if (error != 0) {
    // The old file's own blocks still take the bytes where a new one finds
    // no room.
    if (old && noRoom(error)) return false;
    fail(error, FileStep::Write);
  }
  temporary.close();
  if (::rename(temporary.path().c_str(), target.c_str()) != 0) fail(errno, FileStep::Create);
  temporary.renamed();
  // The bytes are complete in the file whatever happens now; syncing the
  // directory only makes the new name last through a power failure sooner.
  const fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  const FileDescriptor directory(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() >= 0) ::fsync(directory.get());
  return true;
}

// Another instance rewriting the same file in place holds it only for its
// write; one that holds it longer counts as the file in use.
void lockForRewrite(int fd) {
  using namespace std::chrono_literals;
  constexpr auto kPatience = 2s;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return;  // no locks here: go on without
    if (std::chrono::steady_clock::now() >= deadline) fail(EWOULDBLOCK, FileStep::Create);
    std::this_thread::sleep_for(10ms);
  }
}

// Rewrites the file in place: the new bytes over the old ones first, the
// file cut to their length only once they are all written, so a refused
// write never leaves it empty. The old bytes under the new ones are put back
// when the write fails (a file the user may write but not read cannot have
// them back). Two instances doing this take turns, so the file ends as one
// of them wrote it.
void rewriteInPlace(FileDescriptor& file, bool readable, std::string_view bytes) {
  lockForRewrite(file.get());
  struct stat before {};
  if (::fstat(file.get(), &before) != 0) fail(errno, FileStep::Write);
  std::string covered;
  const bool restorable = readable && readPrefix(file.get(), bytes.size(), covered);
  int error = writeAllAt(file.get(), bytes, 0);
  if (error == 0 && ::fsync(file.get()) != 0) error = errno;
  if (error != 0) {
    if (restorable) {
      // Putting back what was there needs no room the old file did not
      // have, so it works where the new bytes did not fit. The first error
      // is the one to report.
      static_cast<void>(writeAllAt(file.get(), covered, 0));
      if (static_cast<off_t>(bytes.size()) > before.st_size) {
        static_cast<void>(::ftruncate(file.get(), before.st_size));
      }
      ::fsync(file.get());
    }
    fail(error, FileStep::Write);
  }
  if (::ftruncate(file.get(), static_cast<off_t>(bytes.size())) != 0) fail(errno, FileStep::Write);
  syncToDisk(file.get());
  file.close();
}

}  // namespace

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

void FileDescriptor::close() {
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) fail(errno, FileStep::Write);
}

bool readPrefix(int fd, std::size_t size, std::string& bytes) {
  bytes.resize(size);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, bytes.data() + got, size - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return true;
}

FileDescriptor openRegularFileForReading(const fs::path& path) {
  const fs::path target = followTrustedLinks(path, FileStep::Open);
  struct stat status {};
  if (!regularStatus(target, FileStep::Open, status)) fail(ENOENT, FileStep::Open);
  return checkedRegular(::open(target.c_str(), O_RDONLY | kOpenFlags), FileStep::Open, status);
}

void replaceFile(const fs::path& path, std::string_view bytes) {
  // Ignored before the deferral starts, so that a file-size signal raised by
  // a write is dropped rather than delivered when the deferral ends.
  const signals::Ignored fileSizeSignal(SIGXFSZ);
  const signals::Deferred termination;

  const fs::path target = followTrustedLinks(path, FileStep::Create);
  struct stat old {};
  if (!regularStatus(target, FileStep::Create, old)) {
    replaceByRename(target, bytes, nullptr);
    return;
  }
  // Opening the old file for writing refuses it exactly where overwriting
  // it would have been refused (read-only, in use, no access). Reading it
  // too keeps its bytes at hand for an in-place rewrite.
  bool readable = true;
  int fd = ::open(target.c_str(), O_RDWR | kOpenFlags);
  if (fd < 0 && errno == EACCES) {
    readable = false;
    fd = ::open(target.c_str(), O_WRONLY | kOpenFlags);
  }
  FileDescriptor existing = checkedRegular(fd, FileStep::Create, old);
  if (replaceByRename(target, bytes, &old)) return;
  rewriteInPlace(existing, readable, bytes);
}

}  // namespace vextral
