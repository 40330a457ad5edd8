#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "link/port_backend.h"

namespace vextral {

// Where the locks of direct port I/O are made: the system's directory for
// device locks.
inline constexpr const char* kPortLockDirectory = "/run/lock";

// The lock file of the port at an I/O base: "vextral-io-0x378.lock".
std::filesystem::path directIoLockFile(std::uint16_t base, const std::filesystem::path& directory);

// One program's exclusive claim on a port, among the programs that claim it
// so (every Vextral): flock() on a file, asked for without waiting. Held
// until it is released or goes, and by the kernel never beyond the process.
class PortLock {
 public:
  PortLock() = default;
  ~PortLock();
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;

  // The lock file, made if it is not there (never through a link). Refused
  // "busy, another program drives it" while someone else holds it.
  PortOutcome take(const std::filesystem::path& file);
  // A descriptor already open, such as a device's: the lock is on what it
  // opened. The descriptor stays the caller's.
  static PortOutcome takeOn(int fd);
  void release();

 private:
  int fd_ = -1;
};

}  // namespace vextral
