/*
 * Passes bytes on to the next port even when the trace has failed, and check reports such a
 * failure once.
 */
#include "link/trace_port.h"

namespace vextral {

TracePort::TracePort(const std::string& path, TraceTime time, DataPort& next)
    : trace_(path, time), next_(next), failureTold_(!trace_.failure().empty()) {}

void TracePort::write(std::uint8_t byte) {
  trace_.record(byte);
  check();
  next_.write(byte);
}

void TracePort::endBurst() {
  trace_.flush();
  check();
  next_.endBurst();
}

void TracePort::close() {
  trace_.close();
  check();
}

void TracePort::check() {
  // A failure during construction already counts as told; only failure() shows it.
  if (failureTold_ || trace_.failure().empty()) return;
  failureTold_ = true;
  if (listener_) listener_(trace_.failure());
}

}  // namespace vextral
