/*
 * Finds parallel ports and the ppdev driver by reading the kernel's text entries below root_.
 * ports() joins a directory listing with each port's base address and modes, and find() searches
 * that list. Nothing is cached: each query reads the entries again. Entries that are missing or
 * malformed lead to an empty result or a skipped port, not to an error for the caller.
 */
#include "link/parport_discovery.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

namespace vextral {

namespace {

// The kernel's entries are a line or a page; anything longer is no entry.
constexpr std::size_t kMaxEntry = 64 * 1024;

bool allDigits(std::string_view text) {
  // The empty check is needed because all_of is true for no characters. Taking unsigned char keeps
  // isdigit defined for bytes above 127.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool isPortName(const std::string& name) {
  constexpr std::string_view kPrefix = "parport";
  // At least one digit must follow the prefix: "parport0" passes, while "parport" and the kernel's
  // "default" directory don't.
  if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0) return false;
  return allDigits(std::string_view(name).substr(kPrefix.size()));
}

template <typename Number>
std::optional<Number> decimal(std::string_view field, Number limit) {
  if (!allDigits(field)) return std::nullopt;
  Number value{};
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size() || value > limit) return std::nullopt;
  return value;
}

std::string readEntry(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text(kMaxEntry, '\0');
  // Reads up to the limit instead of asking for the size, which proc files report as 0. gcount()
  // then trims the text, to nothing if the file didn't open.
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

}  // namespace

std::optional<std::uint16_t> parseBaseAddr(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::string field;
  // Only the first word counts, as the entry may hold a second address: "888 1912" gives 888,
  // which is 0x378.
  if (!(in >> field) || field.size() > 5) return std::nullopt;
  return decimal<std::uint16_t>(field, 0xFFFF);
}

bool parsePcStyle(std::string_view modes) {
  std::istringstream in{std::string(modes)};
  std::string mode;
  while (std::getline(in, mode, ',')) {
    std::istringstream word(mode);
    std::string name;
    // Extraction drops surrounding blanks and the newline after the last mode, so the name can be
    // compared whole.
    if (word >> name && name == "PCSPP") return true;
  }
  return false;
}

// "Character devices:", lines of "<major> <name>", a blank line, "Block
// devices:", ...
std::optional<unsigned> parsePpdevMajor(std::string_view devices) {
  std::istringstream in{std::string(devices)};
  std::string line;
  bool characterDevices = false;
  while (std::getline(in, line)) {
    if (line.find("devices:") != std::string::npos) {
      // Tracks the section, so that a block device called ppdev would not be taken for the driver.
      characterDevices = line.rfind("Character", 0) == 0;
      continue;
    }
    std::istringstream fields(line);
    std::string major;
    std::string name;
    if (characterDevices && fields >> major >> name && name == "ppdev") {
      if (const auto value = decimal<unsigned>(major, 0xFFF)) return value;  // majors have 12 bits
    }
  }
  return std::nullopt;
}

ParportDiscovery::ParportDiscovery(std::filesystem::path root) : root_(std::move(root)) {}

std::vector<ParallelPort> ParportDiscovery::ports() const {
  std::vector<ParallelPort> found;
  std::error_code error;
  // With the error_code forms a missing directory ends the loop and leaves no ports, where the
  // others would throw.
  for (std::filesystem::directory_iterator entry(root_ / "proc/sys/dev/parport", error), end;
       !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (!isPortName(name)) continue;
    const auto base = parseBaseAddr(readEntry(entry->path() / "base-addr"));
    if (!base) continue;
    found.push_back({name, *base, parsePcStyle(readEntry(entry->path() / "modes")), root_ / "dev" / name});
  }
  // Directory order is unspecified, so sorting makes the result repeatable. Names compare as text,
  // which puts parport10 before parport2.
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

std::optional<unsigned> ParportDiscovery::ppdevMajor() const { return parsePpdevMajor(readEntry(root_ / "proc/devices")); }

bool ParportDiscovery::hasPpdev(const ParallelPort& port) const {
  std::error_code error;
  // The link itself is examined, not its target, so a dangling link counts as a node. Without a
  // node, a registered ppdev major is enough.
  const bool node = std::filesystem::symlink_status(port.device, error).type() != std::filesystem::file_type::not_found;
  return node || ppdevMajor().has_value();
}

}  // namespace vextral
