#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "link/data_port.h"
#include "link/parport_discovery.h"
#include "link/port_backend.h"
#include "link/port_opener.h"
#include "link/port_route.h"
#include "link/simulated_chip.h"

namespace vextral {

// Where the link's bytes go: the back end that the route chooses for the
// port address, the simulated chip, or nowhere (a port asked for that
// refused). The choice is made when the address is told, and again for a new
// address where the route follows it; the port in use is given up first.
class PortSelector final : public DataPort, private PortChooser {
 public:
  // What happened, in one line; choiceText() is the port line after it.
  using Listener = std::function<void(PortEvent::Kind kind, const std::string& text)>;

  PortSelector(std::unique_ptr<PortRoute> route, ParportDiscovery discovery, std::unique_ptr<PortOpener> opener);
  // Releases as release() does, but tells no one.
  ~PortSelector() override;
  PortSelector(const PortSelector&) = delete;
  PortSelector& operator=(const PortSelector&) = delete;

  void setAddress(std::int16_t lptAddr) override;
  // Before any address is told the bytes go nowhere.
  void write(std::uint8_t byte) override;
  // A back end that gathers a burst sends it now.
  void endBurst() override;

  // Gives up the port, telling the listener of a failure. Nothing is written
  // after it.
  void release();

  // "simulated chip: no parallel port at 888", "/dev/parport0 at 888", ...
  // Empty before the first choice.
  const std::string& choiceText() const { return choiceText_; }
  // The one listener of every port event.
  void onEvent(Listener listener) { listener_ = std::move(listener); }

  // The simulated chip while it receives the bytes, otherwise null.
  SimulatedChip* simulatedChip() { return target_ == &chip_ ? &chip_ : nullptr; }

 private:
  const ParportDiscovery& discovery() const override { return discovery_; }
  std::unique_ptr<PortBackend> make(std::string_view scheme, const std::string& target) override;
  std::string take(std::unique_ptr<PortBackend> port, const std::string& label) override;
  void simulate(PortEvent::Kind kind, std::string text) override;
  void refuse(std::string text) override;

  void releasePort();
  // A write (or the flush that ends a burst) that failed is told once.
  void noteWrite(const PortOutcome& outcome);
  void report(PortEvent::Kind kind, const std::string& text);

  std::unique_ptr<PortRoute> route_;
  ParportDiscovery discovery_;
  std::unique_ptr<PortOpener> opener_;
  SimulatedChip chip_;
  std::unique_ptr<PortBackend> port_;
  std::string portLabel_;
  PortBackend* target_ = nullptr;  // &chip_, port_ or none (a port that refused)
  bool chosen_ = false;
  bool released_ = false;
  std::int16_t chosenAddress_ = 0;
  std::string choiceText_;
  bool writeFailed_ = false;
  Listener listener_;
};

}  // namespace vextral
