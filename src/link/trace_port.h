#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "link/data_port.h"
#include "link/vcd_trace.h"

namespace vextral {

// Records every byte in a VCD trace, then passes it on. The trace is
// written before the port so that in real time its stamp is when the link
// wrote.
class TracePort final : public DataPort {
 public:
  using Listener = std::function<void(const std::string& failure)>;

  // Throws std::runtime_error naming the file when it cannot be created.
  TracePort(const std::string& path, TraceTime time, DataPort& next);

  void setAddress(std::int16_t lptAddr) override { next_.setAddress(lptAddr); }
  void write(std::uint8_t byte) override;
  void endBurst() override;
  // Ends the trace; nothing is recorded after it.
  void close();

  // Empty, or the line telling the operator that the trace is incomplete.
  const std::string& failure() const { return trace_.failure(); }
  // Told once, when the trace fails after it was created.
  void onFailure(Listener listener) { listener_ = std::move(listener); }

 private:
  void check();

  VcdTrace trace_;
  DataPort& next_;
  bool failureTold_;
  Listener listener_;
};

}  // namespace vextral
