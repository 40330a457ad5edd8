#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vextral {

// A parallel port as the kernel reports it.
struct ParallelPort {
  std::string name;               // "parport0"
  std::uint16_t base = 0;         // base I/O address (its data register)
  bool pcStyle = false;           // PC-style registers at that base (mode PCSPP)
  std::filesystem::path device;   // its ppdev device, "/dev/parport0"
};

// The kernel's entries as text. base-addr: the base, the first field, in
// decimal ("888\t1912"). modes: whether the list ("PCSPP,TRISTATE,EPP")
// names PCSPP, the PC's own registers at the base. devices: the major number
// of the "ppdev" character devices. Anything else gives none.
std::optional<std::uint16_t> parseBaseAddr(std::string_view text);
bool parsePcStyle(std::string_view modes);
std::optional<unsigned> parsePpdevMajor(std::string_view devices);

// The system's parallel ports and its ppdev driver, read from the kernel's
// entries under root (proc/sys/dev/parport/parportN/{base-addr,modes},
// proc/devices, dev/parportN), so that tests can point it at a fake tree.
// Entries that cannot be read or hold no 16-bit base are left out: only what
// the kernel plainly reports is a port.
class ParportDiscovery {
 public:
  explicit ParportDiscovery(std::filesystem::path root = "/");

  std::vector<ParallelPort> ports() const;
  std::optional<ParallelPort> find(std::uint16_t base) const;

  // The major number of the ppdev driver's character devices; none while
  // the driver is not loaded.
  std::optional<unsigned> ppdevMajor() const;
  // Whether ppdev is there for the port at all: its driver or its device
  // node. Only a port without either may be reached another way.
  bool hasPpdev(const ParallelPort& port) const;

 private:
  std::filesystem::path root_;
};

}  // namespace vextral
