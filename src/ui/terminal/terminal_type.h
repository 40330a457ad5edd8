#pragma once

#include <string>

namespace vextral {

// Why a terminal of this type cannot show the screen: TERM not set (an
// empty type), a type that terminfo does not know, or one that cannot place
// the cursor (such as "dumb"). Empty when it can.
std::string unusableTerminalType(const std::string& type, int outputFd);

}  // namespace vextral
