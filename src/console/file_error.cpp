/*
 * Turns an errno value into the operator's message, the step counting only for a missing name and
 * for a reason not listed.
 */
#include "console/file_error.h"

#include <cerrno>

namespace vextral {

std::string fileErrorMessage(int error, FileStep step) {
  switch (error) {
    case ENOENT:
      return step == FileStep::Open ? "File not found" : "Path not found";
    case ENOTDIR:
      return "Path not found";
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return "Path/File access error";
    case ETXTBSY:
    case EBUSY:
    case EWOULDBLOCK:  // held by another program beyond the wait for it
      return "Permission denied";
    case EMFILE:
    case ENFILE:
      return "Too many files";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return "Disk full";
    // ELOOP from too long a chain of links ends here as an access error.
    default:
      return step == FileStep::Write ? "Disk full" : "Path/File access error";
  }
}

}  // namespace vextral
