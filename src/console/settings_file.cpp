#include "console/settings_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

#include "common/checked_math.h"
#include "common/program_error.h"
#include "common/settings.h"
#include "console/file_error.h"
#include "ui/decimal_digits.h"
#include "ui/number_parser.h"

namespace vextral {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(int error, FileStep step) {
  throw ProgramError(fileErrorMessage(error, step));
}

std::string formatFloating(double value, int precision, char exponentLetter) {
  if (value == 0) return "0";
  const DecimalDigits rounded = roundSignificant(decimal16(checkedResult(value)), precision);
  const std::string& digits = rounded.digits;
  const int n = static_cast<int>(digits.size());
  const int e = rounded.exponent;

  std::string text = value < 0 ? "-" : "";
  if (std::abs(e) <= precision && n + e <= precision) {
    const int p = n + e;  // digits before the point
    if (p <= 0) {
      text += '.' + std::string(static_cast<std::size_t>(-p), '0') + digits;
    } else if (p < n) {
      text += digits.substr(0, static_cast<std::size_t>(p)) + '.' +
              digits.substr(static_cast<std::size_t>(p));
    } else {
      text += digits + std::string(static_cast<std::size_t>(p - n), '0');
    }
    return text;
  }
  text += digits[0];
  if (n > 1) text += '.' + digits.substr(1);
  const int power = e + n - 1;
  const std::string magnitude = std::to_string(std::abs(power));
  text += exponentLetter;
  text += power < 0 ? '-' : '+';
  if (magnitude.size() < 2) text += '0';
  return text + magnitude;
}

// One field at a time from the file's bytes.
class FieldReader {
 public:
  explicit FieldReader(std::string_view bytes) {
    for (const char c : bytes) {
      if (c == 26) break;
      if (c != 0) data_.push_back(c);
    }
  }

  std::string next() {
    skipSpaces();
    if (pos_ == data_.size()) throw ProgramError("Input past end of file");
    std::string field;
    while (pos_ < data_.size()) {
      const char c = data_[pos_++];
      if (c == ',') break;
      if (c == '\r') {
        skipLineFeed();
        break;
      }
      if (c == ' ') {
        skipSpaces();
        if (pos_ < data_.size() && data_[pos_] == ',') {
          ++pos_;
        } else if (pos_ < data_.size() && data_[pos_] == '\r') {
          ++pos_;
          skipLineFeed();
        }
        break;
      }
      field.push_back(c);
    }
    return field;
  }

 private:
  void skipSpaces() {
    while (pos_ < data_.size() && data_[pos_] == ' ') ++pos_;
  }
  void skipLineFeed() {
    if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
  }

  std::string data_;
  std::size_t pos_ = 0;
};

// An open file descriptor, closed when it goes out of use.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }

  int get() const { return fd_; }

  // Closing reports the last write errors that the disk has not reported yet.
  void close() {
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) fail(errno, FileStep::Write);
  }

 private:
  int fd_;
};

// A file-size limit makes write() fail with EFBIG instead of killing the
// program, so that it becomes "Disk full" like a full disk.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &previous_);
  }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;
  ~FileSizeSignalIgnored() { ::sigaction(SIGXFSZ, &previous_, nullptr); }

 private:
  struct sigaction previous_ {};
};

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) fail(errno, FileStep::Write);
    if (written == 0) fail(ENOSPC, FileStep::Write);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void syncToDisk(int fd) {
  if (::fsync(fd) != 0) fail(errno, FileStep::Write);
}

// The file a chain of symbolic links ends at (which need not exist yet).
fs::path followLinks(fs::path path) {
  constexpr int kMaxLinks = 40;
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    std::error_code error;
    const fs::path link = fs::read_symlink(path, error);
    if (error) fail(error.value(), FileStep::Create);
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  fail(ELOOP, FileStep::Create);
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

// Writes the line to a temporary file and renames it over target. old is the
// status of the file being replaced, or null for a new one. Returns false,
// leaving nothing behind, when an existing file cannot be replaced this way
// although it may be written: the directory refuses the new entry, or the
// new file cannot be given the old one's owner (only root may do that).
bool replaceByRename(const fs::path& target, std::string_view line, const struct stat* old) {
  TemporaryFile temporary;
  if (!TemporaryFile::create(target, old ? S_IRUSR | S_IWUSR : 0666, temporary)) {
    if (old && (errno == EACCES || errno == EPERM)) return false;
    fail(errno, FileStep::Create);
  }
  if (old) {
    if ((old->st_uid != ::geteuid() || old->st_gid != ::getegid()) &&
        ::fchown(temporary.fd(), old->st_uid, old->st_gid) != 0) {
      return false;
    }
    if (::fchmod(temporary.fd(), old->st_mode & 07777) != 0) return false;
  }
  writeAll(temporary.fd(), line);
  syncToDisk(temporary.fd());
  temporary.close();
  if (::rename(temporary.path().c_str(), target.c_str()) != 0) fail(errno, FileStep::Create);
  temporary.renamed();
  // The line is complete in the file whatever happens now; syncing the
  // directory only makes the new name last through a power failure sooner.
  const fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  const Descriptor directory(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() >= 0) ::fsync(directory.get());
  return true;
}

}  // namespace

std::string formatPlain(double value, NumberKind kind) {
  switch (kind) {
    case NumberKind::Int16:
      return std::to_string(roundToInt16(value));
    case NumberKind::Single:
      return formatFloating(value, 7, 'E');
    case NumberKind::Double:
      break;
  }
  return formatFloating(value, 15, 'D');
}

std::string settingsLine(const Settings& settings) {
  return formatPlain(settings.f, NumberKind::Double) + ',' +
         formatPlain(settings.fi, NumberKind::Double) + ',' +
         formatPlain(settings.fref, NumberKind::Double) + ',' +
         formatPlain(settings.att, NumberKind::Single) + ',' +
         formatPlain(settings.lptAddr, NumberKind::Int16) + "\r\n";
}

void readSettingsFields(std::string_view bytes, Settings& settings) {
  FieldReader reader(bytes);
  settings.f = parseNumber(reader.next(), NumberKind::Double).value;
  settings.fi = parseNumber(reader.next(), NumberKind::Double).value;
  settings.fref = parseNumber(reader.next(), NumberKind::Double).value;
  settings.att = static_cast<float>(parseNumber(reader.next(), NumberKind::Single).value);
  settings.lptAddr =
      static_cast<std::int16_t>(parseNumber(reader.next(), NumberKind::Int16).value);
}

SettingsFile::SettingsFile(std::filesystem::path directory) : directory_(std::move(directory)) {}

std::filesystem::path SettingsFile::path() const { return directory_ / kFileName; }

void SettingsFile::load(Settings& settings) {
  const Descriptor file(::open(path().c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) fail(errno, FileStep::Open);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) fail(errno, FileStep::Open);
  if (S_ISDIR(status.st_mode)) fail(EISDIR, FileStep::Open);

  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail(errno, FileStep::Open);
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  readSettingsFields(bytes, settings);
}

void SettingsFile::save(const Settings& settings) {
  const std::string line = settingsLine(settings);
  const FileSizeSignalIgnored fileSizeSignal;
  const fs::path target = followLinks(path());

  struct stat old {};
  if (::lstat(target.c_str(), &old) != 0) {
    if (errno != ENOENT) fail(errno, FileStep::Create);
    replaceByRename(target, line, nullptr);
    return;
  }
  if (S_ISDIR(old.st_mode)) fail(EISDIR, FileStep::Create);

  // Opening the old file for writing refuses it exactly where overwriting it
  // would have been refused (read-only, in use, no access).
  const bool regular = S_ISREG(old.st_mode);
  Descriptor existing(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (regular ? 0 : O_TRUNC)));
  if (existing.get() < 0) fail(errno, FileStep::Create);
  if (regular) {
    if (replaceByRename(target, line, &old)) return;
    if (::ftruncate(existing.get(), 0) != 0) fail(errno, FileStep::Write);
  }
  writeAll(existing.get(), line);
  if (regular) syncToDisk(existing.get());
  existing.close();
}

}  // namespace vextral
