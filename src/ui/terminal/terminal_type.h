#pragma once

#include <string>

namespace vextral {

// Why a terminal of this type cannot show the screen: TERM not set (an
// empty type), a type that terminfo does not know, or one that cannot place
// the cursor (such as "dumb"). Empty when it can. Throws std::system_error
// (EMFILE) when the description could not be read for want of a file
// descriptor: that is no fault of the type.
std::string unusableTerminalType(const std::string& type, int outputFd);

// EMFILE or ENFILE when this process cannot have one more file descriptor
// (tried as a copy of fd), else 0.
int descriptorShortage(int fd);

}  // namespace vextral
