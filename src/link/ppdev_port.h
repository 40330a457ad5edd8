#pragma once

#include <string>

#include "link/port_backend.h"

namespace vextral {

// A parallel port through the kernel's ppdev interface (no root needed, only
// access to the device). The port is claimed exclusively from construction to
// destruction; each byte goes to its data register with PPWDATA.
class PpdevPort final : public PortBackend {
 public:
  // label names the port for the operator ("/dev/parport0 at 888"). When the
  // device cannot be opened or claimed, isOpen() is false and the description
  // says why.
  PpdevPort(const std::string& devicePath, std::string label);
  ~PpdevPort() override;
  PpdevPort(const PpdevPort&) = delete;
  PpdevPort& operator=(const PpdevPort&) = delete;

  bool isOpen() const { return claimed_; }

  // A failed write is kept in the description for the rest of the run:
  // after a lost byte the chip's state is unknown.
  void write(std::uint8_t byte) override;
  const std::string& description() const override { return description_; }

 private:
  void fail(const char* what, int error);
  void release();

  int fd_ = -1;
  bool claimed_ = false;
  bool writeFailed_ = false;
  std::string label_;
  std::string description_;
};

}  // namespace vextral
