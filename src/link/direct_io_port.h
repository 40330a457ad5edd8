#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "link/parport_discovery.h"
#include "link/port_backend.h"
#include "link/port_lock.h"

namespace vextral {

// The port table's row for direct I/O, which no --port names: only the
// automatic choice reaches it. The back end for an I/O base in decimal;
// where this process or this build cannot have it, one whose open() says so.
inline constexpr std::string_view kDirectIoScheme = "direct";
std::unique_ptr<PortBackend> directIoBackend(const std::string& base, const ParportDiscovery& discovery);

// A parallel port's data register written with direct port I/O (ioperm and
// outb, which need root), for a system without ppdev. Built only where the
// machine has such I/O. It is only ever given the non-zero base of a
// PC-style port that the kernel reports, never a bare address. Two programs
// never drive one port at once: open() first takes the port's lock in
// lockDirectory (directIoLockFile), and is refused as busy while another
// holds it.
class DirectIoPort final : public PortBackend {
 public:
  explicit DirectIoPort(std::uint16_t base, std::filesystem::path lockDirectory = kPortLockDirectory);
  ~DirectIoPort() override;
  DirectIoPort(const DirectIoPort&) = delete;
  DirectIoPort& operator=(const DirectIoPort&) = delete;

  PortOutcome open() override;
  PortOutcome write(std::uint8_t byte) override;
  PortOutcome release() override;

 private:
  std::uint16_t base_;
  std::filesystem::path lockDirectory_;
  PortLock lock_;
  bool permitted_ = false;
};

}  // namespace vextral
