#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "link/data_port.h"
#include "link/parport_discovery.h"
#include "link/port_backend.h"
#include "link/port_opener.h"
#include "link/simulated_chip.h"
#include "link/vcd_trace.h"

namespace vextral {

// Which port the operator asked for (--port=auto|sim|DEVICE|gpio:...|ftdi...,
// --trace=FILE, --trace-time).
struct PortOptions {
  enum class Choice { automatic, simulated, device, gpio, ftdi };
  Choice choice = Choice::automatic;
  std::string device;     // the ppdev device for Choice::device, used as it is
  GpioLines gpioLines;    // for Choice::gpio
  FtdiAdapter ftdiAdapter;  // for Choice::ftdi
  std::string traceFile;  // empty: no trace
  TraceTime traceTime = TraceTime::writeCount;
};

// Something the operator should know about the port, with the port line as
// it stands after it.
struct PortEvent {
  enum class Kind {
    chosen,         // a port, or the simulated chip, takes the bytes from now on
    refused,        // the port asked for refused to open: nothing is written to it
    writeFailed,    // a byte did not reach the port (shown once: the chip's state is unknown)
    releaseFailed,  // a port being given up did not let go
    traceFailed,    // the trace is incomplete
  };
  Kind kind;
  std::string text;      // the event in one line
  std::string portLine;  // the port line after it
};

// The link's port: decides where the bytes for lptAddr go and says so in one
// line. Automatic choice takes the parallel port whose reported base equals
// the 16-bit pattern of lptAddr, through ppdev; direct I/O (root) only where
// ppdev is not there at all, and only at the non-zero base of a PC-style
// port. Everything else goes to the simulated chip: no byte ever reaches an
// I/O address that the kernel does not report as a parallel port's base, and
// a ppdev that refuses is never bypassed. The choice is made again when
// lptAddr changes, from that write on.
class PortSelector final : public DataPort {
 public:
  using Listener = std::function<void(const PortEvent&)>;

  // With the system's ports. Throws std::runtime_error naming the trace file
  // when it cannot be created.
  explicit PortSelector(PortOptions options);
  PortSelector(PortOptions options, ParportDiscovery discovery, std::unique_ptr<PortOpener> opener);
  // Releases as release() does, but tells no one.
  ~PortSelector() override;
  PortSelector(const PortSelector&) = delete;
  PortSelector& operator=(const PortSelector&) = delete;

  // Makes the choice for lptAddr now, so that it can be shown before the
  // first write.
  void prepare(std::int16_t lptAddr);

  void writeData(std::int16_t lptAddr, std::uint8_t byte) override;
  void endBurst() override;

  // Gives up the port and closes the trace, telling the listener of any
  // failure. Nothing is written after it.
  void release();

  // "simulated chip: no parallel port at 888", "/dev/parport0 at 888", ...
  // Empty before the first choice.
  const std::string& description() const { return description_; }
  // The one listener of every port event.
  void onEvent(Listener listener);

  // The simulated chip while it receives the bytes, otherwise null.
  SimulatedChip* simulatedChip();

 private:
  void choose(std::int16_t lptAddr);
  void chooseAutomatically(std::uint16_t address);
  // Opens the port for the bytes; the refusal ("LABEL refused: why") when
  // it will not open.
  std::string take(std::unique_ptr<PortBackend> port, const std::string& label);
  // A port the operator named: refused, nothing takes the bytes.
  void takeAsked(std::unique_ptr<PortBackend> port, const std::string& label);
  void simulate(PortEvent::Kind kind, std::string why);
  void releasePort();
  // A write (or the flush that ends a burst) that failed is told once.
  void noteWrite(const PortOutcome& outcome);
  void checkTrace();
  void report(PortEvent::Kind kind, std::string text);

  PortOptions options_;
  ParportDiscovery discovery_;
  std::unique_ptr<PortOpener> opener_;
  std::unique_ptr<VcdTrace> trace_;
  SimulatedChip chip_;
  std::unique_ptr<PortBackend> port_;
  std::string portLabel_;
  PortBackend* target_ = nullptr;  // &chip_, port_ or none (a device that refused)
  bool chosen_ = false;
  bool released_ = false;
  std::int16_t chosenAddress_ = 0;
  std::string choiceText_;  // the port line without a trace failure
  bool writeFailed_ = false;
  std::string traceFailure_;  // once the trace has failed
  std::string description_;
  Listener listener_;
};

}  // namespace vextral
