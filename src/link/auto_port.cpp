/*
 * Picks a back end for a port address by a chain of tests on what discovery reports, each early
 * return settling the choice. The order is ppdev, then direct I/O, then the simulated chip with
 * the reason in its message. An empty string from take() means that the port was taken; other text
 * is the refusal.
 */
#include "link/auto_port.h"

#include <utility>

#include "link/direct_io_port.h"
#include "link/ppdev_port.h"

namespace vextral {

namespace {

std::string atAddress(const std::string& what, std::uint16_t address) {
  return what + " at " + std::to_string(address);
}

class AutomaticRoute final : public PortRoute {
 public:
  bool followsAddress() const override { return true; }

  void choose(std::uint16_t address, PortChooser& chooser) override {
    using Kind = PortEvent::Kind;
    const auto simulate = [&chooser](Kind kind, const std::string& why) {
      chooser.simulate(kind, "simulated chip: " + why);
    };
    const ParportDiscovery& discovery = chooser.discovery();
    const auto reported = discovery.find(address);
    if (!reported) return simulate(Kind::chosen, atAddress("no parallel port", address));
    // USB adapters report their ports at base 0: there is no address to match.
    if (reported->base == 0) {
      return simulate(Kind::chosen,
                      reported->name + " has no I/O base; --port=" + reported->device.string() + " drives it");
    }
    if (discovery.hasPpdev(*reported)) {
      const std::string device = reported->device.string();
      std::string refusal = chooser.take(chooser.make(kPpdevScheme, device), atAddress(device, address));
      // A refusal ends in simulation, and the return below keeps direct I/O from being tried on a
      // port that ppdev serves.
      if (!refusal.empty()) simulate(Kind::refused, std::move(refusal));
      return;
    }
    const std::string label = atAddress(reported->name, address) + ", direct I/O";
    if (!reported->pcStyle) return simulate(Kind::refused, "no ppdev; " + label + " refused: not a PC-style port");
    std::string refusal = chooser.take(chooser.make(kDirectIoScheme, std::to_string(reported->base)), label);
    if (!refusal.empty()) simulate(Kind::refused, "no ppdev; " + refusal);
  }
};

}  // namespace

// The route needs no parameters, so the argument is ignored.
std::unique_ptr<PortRoute> automaticRoute(const std::string&) { return std::make_unique<AutomaticRoute>(); }

}  // namespace vextral
