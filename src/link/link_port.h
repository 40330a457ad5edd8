#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "link/data_port.h"
#include "link/parport_discovery.h"
#include "link/port_opener.h"
#include "link/port_route.h"
#include "link/port_selector.h"
#include "link/port_table.h"
#include "link/simulated_chip.h"
#include "link/trace_port.h"
#include "link/vcd_trace.h"

namespace vextral {

// Which port the operator asked for (--port, --trace=FILE, --trace-time).
struct PortOptions {
  PortChoice choice;
  std::string traceFile;  // empty: no trace
  TraceTime traceTime = TraceTime::writeCount;
};

// The link's port as the operator asked for it: the trace, when there is
// one, in front of the port selector, and the port line that both make.
class LinkPort final : public DataPort {
 public:
  using Listener = std::function<void(const PortEvent&)>;

  // With the system's ports. Throws std::runtime_error naming the trace file
  // when it cannot be created.
  explicit LinkPort(PortOptions options);
  LinkPort(PortOptions options, ParportDiscovery discovery, std::unique_ptr<PortOpener> opener);
  // Releases as release() does, but tells no one.
  ~LinkPort() override;
  LinkPort(const LinkPort&) = delete;
  LinkPort& operator=(const LinkPort&) = delete;

  // Makes the choice for lptAddr now, so that it is shown before the next
  // write.
  void setAddress(std::int16_t lptAddr) override;
  void write(std::uint8_t byte) override;
  void endBurst() override;

  // Gives up the port and closes the trace, telling the listener of any
  // failure. Nothing is written after it.
  void release();

  // The port line: the choice, and a trace failure after it. Empty before
  // the first choice.
  const std::string& description() const { return description_; }
  // The one listener of every port event.
  void onEvent(Listener listener) { listener_ = std::move(listener); }

  // The simulated chip while it receives the bytes, otherwise null.
  SimulatedChip* simulatedChip() { return selector_.simulatedChip(); }

 private:
  DataPort& head() { return trace_ ? static_cast<DataPort&>(*trace_) : selector_; }
  void report(PortEvent::Kind kind, const std::string& text);

  PortSelector selector_;
  std::unique_ptr<TracePort> trace_;
  std::string traceFailure_;  // once the trace has failed
  std::string description_;
  bool released_ = false;
  Listener listener_;
};

}  // namespace vextral
