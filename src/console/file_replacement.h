#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace vextral {

// An open file descriptor, closed when it goes out of use.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&&) = delete;
  ~FileDescriptor();

  int get() const { return fd_; }

  // Closing reports the last write errors that the disk has not reported
  // yet ("Disk full").
  void close();

 private:
  int fd_;
};

// The rules for the one file a user keeps beside the program. Its name may be
// a symbolic link, followed as the kernel's protected-symlinks rule would
// (whether or not the kernel applies it): in a sticky, world-writable
// directory such as /tmp only a link of the user running the program or of
// the directory's owner; another user's link there is refused. Only a
// regular file is used: a directory, a pipe, a device or a socket of that
// name is refused at once, without waiting and without being written.
// Errors are ProgramError with the operator's message.

// Opens the regular file at path for reading.
FileDescriptor openRegularFileForReading(const std::filesystem::path& path);

// The first size bytes of the open file fd, as far as it has them; false,
// with errno set, when it cannot be read.
bool readPrefix(int fd, std::size_t size, std::string& bytes);

// Replaces the file at path (a new one where there is none) with bytes,
// whole or not at all. The bytes go to a temporary file beside it that is
// renamed over the old one once it is on the disk. A symbolic link keeps
// pointing at its target, which is replaced; the permission bits and the
// owner are kept; a file the user may not write is refused as an overwrite
// would be. Where the directory refuses the new entry (or the owner cannot be
// kept) but the file itself may be written, the bytes are written over the
// old ones in place before the file is shortened, and the old bytes are put
// back when that write fails. Termination signals wait until the file is
// whole and no temporary file is left; a file-size limit fails the write
// instead of ending the program.
void replaceFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace vextral
