/*
 * Names a lock file for each I/O base and claims ports with flock(). take opens the file and hands
 * its descriptor to takeOn, which also serves descriptors the caller owns. The claim lives as long
 * as the descriptor in fd_, so release only has to close it.
 */
#include "link/port_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace vextral {

namespace {

constexpr const char* kBusy = "busy, another program drives it";

}  // namespace

std::filesystem::path directIoLockFile(std::uint16_t base, const std::filesystem::path& directory) {
  char name[32];
  std::snprintf(name, sizeof name, "vextral-io-0x%x.lock", static_cast<unsigned>(base));
  return directory / name;
}

PortLock::~PortLock() { release(); }

PortOutcome PortLock::take(const std::filesystem::path& file) {
  release();
  // O_CLOEXEC keeps a program started from here from inheriting the descriptor, and with it the
  // lock.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd < 0) return PortOutcome::failed("lock " + file.string(), errno);
  if (PortOutcome locked = takeOn(fd); !locked.ok()) {
    ::close(fd);
    return locked;
  }
  fd_ = fd;
  return PortOutcome::done();
}

PortOutcome PortLock::takeOn(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? PortOutcome::refused(kBusy) : PortOutcome::failed("flock", errno);
  }
  return PortOutcome::done();
}

void PortLock::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace vextral
