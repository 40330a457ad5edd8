#include "link/parport_discovery.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

namespace vextral {

namespace {

bool isPortName(const std::string& name) {
  constexpr std::string_view kPrefix = "parport";
  if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0) return false;
  return std::all_of(name.begin() + kPrefix.size(), name.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The first field of base-addr ("888\t1912"), a decimal number.
std::optional<std::uint16_t> readBase(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string field;
  if (!(in >> field) || field.size() > 5) return std::nullopt;
  if (!std::all_of(field.begin(), field.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
    return std::nullopt;
  }
  const unsigned long value = std::stoul(field);
  if (value > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

ParportDiscovery::ParportDiscovery(std::filesystem::path root) : root_(std::move(root)) {}

std::vector<ParallelPort> ParportDiscovery::ports() const {
  std::vector<ParallelPort> found;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(root_ / "proc/sys/dev/parport", error), end;
       !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (!isPortName(name)) continue;
    const auto base = readBase(entry->path() / "base-addr");
    if (!base) continue;
    found.push_back({name, *base, root_ / "dev" / name});
  }
  std::sort(found.begin(), found.end(),
            [](const ParallelPort& a, const ParallelPort& b) { return a.name < b.name; });
  return found;
}

std::optional<ParallelPort> ParportDiscovery::find(std::uint16_t base) const {
  for (auto& port : ports()) {
    if (port.base == base) return port;
  }
  return std::nullopt;
}

}  // namespace vextral
