#include "common/same_file.h"

#include <system_error>

namespace vextral {

namespace {

// Where a path leads: its links followed, the last one too even when its
// target does not exist yet. A loop of links stops at the kernel's limit.
std::filesystem::path destination(std::filesystem::path path) {
  constexpr int kMaxLinks = 40;
  std::error_code error;
  path = std::filesystem::absolute(path, error);
  for (int i = 0; i < kMaxLinks; ++i) {
    path = std::filesystem::weakly_canonical(path, error);
    if (error || !std::filesystem::is_symlink(path, error)) break;
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error) break;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path.lexically_normal();
}

}  // namespace

bool namesSameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error)) return true;
  return destination(a) == destination(b);
}

}  // namespace vextral
