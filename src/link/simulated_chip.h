#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "link/line_bits.h"
#include "link/port_backend.h"
#include "link/port_route.h"

namespace vextral {

// An AD9854 on the four data lines, decoded as the chip does it: while chip
// select is low, SDIO is sampled on each rising SCLK edge, MSB first; an
// instruction byte (bit 7 set for a read, low nibble the serial address) is
// followed by the register's width in bits. The I/O reset line puts the
// serial port back to expecting an instruction; chip select high suspends a
// transfer without losing its place. Register contents are kept as sent.
class SimulatedChip final : public PortBackend {
 public:
  static constexpr int kAddressCount = 16;

  // Bytes that follow an instruction for this serial address; 0 for the
  // addresses the chip does not have.
  static int registerBytes(int serialAddress);

  PortOutcome open() override { return PortOutcome::done(); }
  PortOutcome write(std::uint8_t byte) override;
  PortOutcome release() override { return PortOutcome::done(); }

  // The bits last written to the register, right-aligned.
  std::uint64_t registerValue(int serialAddress) const;
  // How many complete writes the register has received.
  long long registerWrites(int serialAddress) const;
  long long portWrites() const { return portWrites_; }
  // Chip-select frames ended by chip select going high.
  long long bursts() const { return bursts_; }

 private:
  void resetSerialPort();
  void clockIn(bool bit);

  std::uint8_t lastByte_ = kCsBit;  // deselected until the first byte says otherwise
  bool expectingInstruction_ = true;
  bool reading_ = false;
  int address_ = 0;
  int bitsIn_ = 0;
  std::uint64_t shift_ = 0;
  std::array<std::uint64_t, kAddressCount> registers_{};
  std::array<long long, kAddressCount> registerWrites_{};
  long long portWrites_ = 0;
  long long bursts_ = 0;
};

// The port table's row for --port=sim: always the simulated chip, whatever
// the address; no port is touched.
std::unique_ptr<PortRoute> simulatedRoute(const std::string& parameters);

}  // namespace vextral
