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

// Which port the operator asked for (--port=auto|sim|DEVICE, --trace=FILE).
struct PortOptions {
  enum class Choice { automatic, simulated, device };
  Choice choice = Choice::automatic;
  std::string device;     // the ppdev device for Choice::device, used as it is
  std::string traceFile;  // empty: no trace
};

// The link's port: decides where the bytes for lptAddr go and says so in one
// line. Automatic choice takes the parallel port whose reported base equals
// the 16-bit pattern of lptAddr (ppdev, or direct I/O for root) and otherwise
// the simulated chip: no byte ever reaches an I/O address that the kernel
// does not report as a parallel port's base. The choice is made again when
// lptAddr changes, from that write on.
class PortSelector final : public DataPort {
 public:
  using DescriptionListener = std::function<void(const std::string&)>;

  // With the system's ports. Throws std::runtime_error naming the trace file
  // when it cannot be created.
  explicit PortSelector(PortOptions options);
  PortSelector(PortOptions options, ParportDiscovery discovery, std::unique_ptr<PortOpener> opener);
  ~PortSelector() override;
  PortSelector(const PortSelector&) = delete;
  PortSelector& operator=(const PortSelector&) = delete;

  // Makes the choice for lptAddr now, so that it can be shown before the
  // first write.
  void prepare(std::int16_t lptAddr);

  void writeData(std::int16_t lptAddr, std::uint8_t byte) override;
  void endBurst() override;

  // "simulated chip: no parallel port at 888", "/dev/parport0 at 888", ...
  // Empty before the first choice.
  const std::string& description() const { return description_; }
  // Called with the new description whenever it changes.
  void onDescriptionChange(DescriptionListener listener);

  // The simulated chip while it receives the bytes, otherwise null.
  SimulatedChip* simulatedChip();

 private:
  void choose(std::int16_t lptAddr);
  void chooseAutomatically(std::uint16_t address);
  void updateDescription();

  PortOptions options_;
  ParportDiscovery discovery_;
  std::unique_ptr<PortOpener> opener_;
  std::unique_ptr<VcdTrace> trace_;
  SimulatedChip chip_;
  std::unique_ptr<PortBackend> port_;
  PortBackend* target_ = nullptr;  // &chip_, port_ or none (a device that failed)
  bool chosen_ = false;
  std::int16_t chosenAddress_ = 0;
  std::string choiceText_;  // the description unless the real port's own applies
  std::string portText_;    // the real port's description when last looked at
  bool traceFailureShown_ = false;
  std::string description_;
  DescriptionListener listener_;
};

}  // namespace vextral
