#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "link/ftdi_adapter.h"
#include "link/port_backend.h"

struct ftdi_context;

namespace vextral {

// The wires on bus bits 0 to 3 of an FTDI USB adapter (FT232R, FT2232,
// FT232H and their kin) in synchronous bit-bang mode, through libftdi; the
// other bus bits stay inputs. The bytes of a burst are gathered and sent
// together when it ends, paced by the chip's own clock, and the pins the chip
// read back for each of them show that all went out. open() refuses an
// adapter that is absent, held or out of reach and touches nothing else; an
// adapter that the kernel's serial driver holds is taken from it.
class FtdiPort final : public PortBackend {
 public:
  explicit FtdiPort(FtdiAdapter adapter);
  ~FtdiPort() override;
  FtdiPort(const FtdiPort&) = delete;
  FtdiPort& operator=(const FtdiPort&) = delete;

  PortOutcome open() override;
  PortOutcome write(std::uint8_t byte) override;
  PortOutcome flush() override;
  PortOutcome release() override;

  // Whether open() had to detach the kernel's serial driver.
  bool detachedSerialDriver() const { return detachedSerialDriver_; }
  std::string note() const override { return detachedSerialDriver_ ? "serial driver detached" : ""; }

 private:
  int openAdapter();
  PortOutcome refusal(int code);
  // "NAME failed (libftdi's reason)"
  PortOutcome failedCall(const char* name) const;
  PortOutcome setUp();
  PortOutcome send();
  void close();

  FtdiAdapter adapter_;
  ftdi_context* ftdi_ = nullptr;
  bool bitBang_ = false;
  bool detachedSerialDriver_ = false;
  bool lateReadBack_ = false;  // a burst's pins did not all come back in time
  std::size_t chunk_ = 0;
  std::vector<unsigned char> pending_;
};

}  // namespace vextral
