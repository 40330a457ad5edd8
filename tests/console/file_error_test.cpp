#include "console/file_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace vextral {
namespace {

struct Reason {
  int error;
  FileStep step;
  const char* message;
};

TEST(FileErrorMessage, MapsThePlatformReasonForEachStep) {
  const Reason reasons[] = {
      {ENOENT, FileStep::Open, "File not found"},
      {ENOENT, FileStep::Create, "Path not found"},
      {ENOTDIR, FileStep::Open, "Path not found"},
      {ENOTDIR, FileStep::Create, "Path not found"},
      {EACCES, FileStep::Open, "Path/File access error"},
      {EACCES, FileStep::Create, "Path/File access error"},
      {EPERM, FileStep::Create, "Path/File access error"},
      {EROFS, FileStep::Create, "Path/File access error"},
      {EISDIR, FileStep::Open, "Path/File access error"},
      {EISDIR, FileStep::Create, "Path/File access error"},
      {ETXTBSY, FileStep::Create, "Permission denied"},
      {EBUSY, FileStep::Create, "Permission denied"},
      {EBUSY, FileStep::Open, "Permission denied"},
      // A file another program keeps locked beyond the wait for it.
      {EWOULDBLOCK, FileStep::Create, "Permission denied"},
      {EMFILE, FileStep::Open, "Too many files"},
      {ENFILE, FileStep::Create, "Too many files"},
      {ENOSPC, FileStep::Write, "Disk full"},
      {EDQUOT, FileStep::Write, "Disk full"},
      {EFBIG, FileStep::Write, "Disk full"},
      {ENOSPC, FileStep::Create, "Disk full"},
      // Reasons without a message of their own: a refusal when opening or
      // creating, a lost write when writing.
      {EIO, FileStep::Write, "Disk full"},
      {EIO, FileStep::Open, "Path/File access error"},
      {ELOOP, FileStep::Create, "Path/File access error"},
      {ENXIO, FileStep::Create, "Path/File access error"},
      // A pipe, a device or a socket of that name is refused like a directory.
      {kNotRegularFile, FileStep::Open, "Path/File access error"},
      {kNotRegularFile, FileStep::Create, "Path/File access error"},
  };
  for (const Reason& r : reasons) {
    EXPECT_EQ(fileErrorMessage(r.error, r.step), r.message)
        << std::strerror(r.error) << ", step " << static_cast<int>(r.step);
  }
}

}  // namespace
}  // namespace vextral
