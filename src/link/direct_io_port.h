#pragma once

#include <cstdint>
#include <string>

#include "link/port_backend.h"

namespace vextral {

struct ParallelPort;

// A parallel port's data register written with direct port I/O (ioperm and
// outb, which need root), for a system without ppdev. It only ever takes a
// port that the kernel reports, never a bare address.
class DirectIoPort final : public PortBackend {
 public:
  DirectIoPort(const ParallelPort& port, std::string label);
  ~DirectIoPort() override;
  DirectIoPort(const DirectIoPort&) = delete;
  DirectIoPort& operator=(const DirectIoPort&) = delete;

  bool isOpen() const { return permitted_; }

  void write(std::uint8_t byte) override;
  const std::string& description() const override { return description_; }

 private:
  std::uint16_t base_;
  bool permitted_ = false;
  std::string label_;
  std::string description_;
};

}  // namespace vextral
