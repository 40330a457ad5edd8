#pragma once

#include <cerrno>
#include <string>
#include <string_view>

namespace vextral {

// The step of a file's use that the platform refused. A missing name means a
// missing file when opening for reading, but a missing directory when
// creating; a refused write is a full disk whatever the platform's reason.
enum class FileStep { Open, Create, Write };

// The operator's message for the platform's reason (an errno value).
std::string fileErrorMessage(int error, FileStep step);

// The reason for a name that is no regular file (a pipe, a device, a socket):
// it is refused as a directory of that name is.
inline constexpr int kNotRegularFile = EISDIR;

// A symbolic link that another user planted in a shared directory: refused
// like a file without access, and said so.
inline constexpr std::string_view kForeignLinkMessage = "Path/File access error (another user's link)";

}  // namespace vextral
