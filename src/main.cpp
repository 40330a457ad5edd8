#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "console/entry.h"

namespace {

// A standard descriptor closed by whoever started us would be taken by the
// next file opened (the trace, the settings, the port), and what is meant
// for the screen or for stderr would land in it: each gets /dev/null first.
bool openMissingStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is fd, since those below it are open.
    const int opened = open("/dev/null", O_RDWR);
    if (opened != fd) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (!openMissingStandardDescriptors()) return 255;
  return vextral::runVextral(argc, argv);
}
