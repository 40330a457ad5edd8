#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vextral {

// A parallel port as the kernel reports it.
struct ParallelPort {
  std::string name;               // "parport0"
  std::uint16_t base = 0;         // base I/O address (its data register)
  std::filesystem::path device;   // its ppdev device, "/dev/parport0"
};

// The system's parallel ports, read from the kernel's entries under root
// (proc/sys/dev/parport/parportN/base-addr, dev/parportN), so that tests can
// point it at a fake tree. Entries that cannot be read or hold no 16-bit base
// are left out: only what the kernel plainly reports is a port.
class ParportDiscovery {
 public:
  explicit ParportDiscovery(std::filesystem::path root = "/");

  std::vector<ParallelPort> ports() const;
  std::optional<ParallelPort> find(std::uint16_t base) const;

 private:
  std::filesystem::path root_;
};

}  // namespace vextral
