#pragma once

#include <string>

namespace vextral {

// The step of a file's use that the platform refused. A missing name means a
// missing file when opening for reading, but a missing directory when
// creating; a refused write is a full disk whatever the platform's reason.
enum class FileStep { Open, Create, Write };

// The operator's message for the platform's reason (an errno value).
std::string fileErrorMessage(int error, FileStep step);

}  // namespace vextral
