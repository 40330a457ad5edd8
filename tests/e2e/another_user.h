#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace vextral::test {

// The ordinary user the tests that run as root drop to, so that permission
// bits refuse for real.
inline constexpr uid_t kNobody = 65534;

// Where a test puts what nobody has to reach: /tmp is open to every user,
// wherever the clone or TMPDIR lie.
inline const std::filesystem::path kEveryonesTemp = "/tmp";

// In the child just before the program starts: gives up root's rights for
// nobody's, or ends the child with 125 (which the test sees as the status).
inline void becomeNobody() {
  if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0 || geteuid() != kNobody) {
    _exit(125);
  }
}

// A copy of a program that every user may run, in a directory of its own
// under /tmp, removed afterwards. The build tree may lie where only its owner
// may go (a clone under /root): run from there as nobody, the program would
// not even start.
class ProgramForEveryone {
 public:
  explicit ProgramForEveryone(const std::filesystem::path& program) {
    std::string pattern = (kEveryonesTemp / "vextral-program-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      error_ = "cannot create a directory for the program's copy";
      return;
    }
    directory_ = pattern;
    path_ = directory_ / program.filename();
    std::error_code failed;
    std::filesystem::copy_file(program, path_, failed);
    if (!failed) {
      using std::filesystem::perms;
      const perms everyone = perms::owner_all | perms::group_read | perms::group_exec | perms::others_read |
                             perms::others_exec;
      std::filesystem::permissions(directory_, everyone, failed);
      if (!failed) std::filesystem::permissions(path_, everyone, failed);
    }
    if (failed) error_ = "cannot copy " + program.string() + " to " + path_.string() + ": " + failed.message();
  }
  ~ProgramForEveryone() {
    // A forked child that ends normally must not take the copy from its parent.
    if (directory_.empty() || getpid() != owner_) return;
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  ProgramForEveryone(const ProgramForEveryone&) = delete;
  ProgramForEveryone& operator=(const ProgramForEveryone&) = delete;

  std::string path() const { return path_.string(); }
  // Empty when the copy is ready.
  const std::string& error() const { return error_; }

 private:
  pid_t owner_ = getpid();
  std::filesystem::path directory_;
  std::filesystem::path path_;
  std::string error_;
};

}  // namespace vextral::test
