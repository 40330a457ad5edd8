#pragma once

#include <filesystem>

namespace vextral {

// Whether two paths name one file, by whatever path or link: the same file
// where both exist (hard links included), else the same place once every
// link on the way is followed, so that a path about to be created through a
// dangling link is caught as well.
bool namesSameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace vextral
