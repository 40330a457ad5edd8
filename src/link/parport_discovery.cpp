#include "link/parport_discovery.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <system_error>

namespace vextral {

namespace {

bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool isPortName(const std::string& name) {
  constexpr std::string_view kPrefix = "parport";
  if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0) return false;
  return allDigits(std::string_view(name).substr(kPrefix.size()));
}

// The first field of base-addr ("888\t1912"), a decimal number.
std::optional<std::uint16_t> readBase(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string field;
  if (!(in >> field) || field.size() > 5 || !allDigits(field)) return std::nullopt;
  const unsigned long value = std::stoul(field);
  if (value > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// modes lists the port's modes, "PCSPP,TRISTATE,EPP"; PCSPP means the PC's
// own register layout at the base address.
bool readPcStyle(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string mode;
  while (std::getline(in, mode, ',')) {
    std::istringstream word(mode);
    std::string name;
    if (word >> name && name == "PCSPP") return true;
  }
  return false;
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
    found.push_back({name, *base, readPcStyle(entry->path() / "modes"), root_ / "dev" / name});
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

// proc/devices: "Character devices:", lines of "<major> <name>", a blank
// line, "Block devices:", ...
std::optional<unsigned> ParportDiscovery::ppdevMajor() const {
  std::ifstream in(root_ / "proc/devices");
  std::string line;
  bool characterDevices = false;
  while (std::getline(in, line)) {
    if (line.find("devices:") != std::string::npos) {
      characterDevices = line.rfind("Character", 0) == 0;
      continue;
    }
    std::istringstream fields(line);
    std::string major;
    std::string name;
    if (characterDevices && fields >> major >> name && name == "ppdev" && allDigits(major) && major.size() < 8) {
      return static_cast<unsigned>(std::stoul(major));
    }
  }
  return std::nullopt;
}

bool ParportDiscovery::hasPpdev(const ParallelPort& port) const {
  std::error_code error;
  const bool node = std::filesystem::symlink_status(port.device, error).type() != std::filesystem::file_type::not_found;
  return node || ppdevMajor().has_value();
}

}  // namespace vextral
