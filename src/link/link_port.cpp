/*
 * Passes addresses, bytes and burst ends to the trace if there is one, otherwise straight to the
 * selector. Events of both meet in report(), which renews the port line before it tells the
 * listener. Once released_ is set, the forwarding calls do nothing.
 */
#include "link/link_port.h"

#include <utility>

namespace vextral {

LinkPort::LinkPort(PortOptions options)
    : LinkPort(std::move(options), ParportDiscovery(), std::make_unique<SystemPortOpener>()) {}

LinkPort::LinkPort(PortOptions options, ParportDiscovery discovery, std::unique_ptr<PortOpener> opener)
    : selector_(routeFor(options.choice), std::move(discovery), std::move(opener)) {
  selector_.onEvent([this](PortEvent::Kind kind, const std::string& text) { report(kind, text); });
  if (!options.traceFile.empty()) {
    trace_ = std::make_unique<TracePort>(options.traceFile, options.traceTime, selector_);
    traceFailure_ = trace_->failure();  // shown with the first choice
    trace_->onFailure([this](const std::string& failure) {
      traceFailure_ = failure;
      report(PortEvent::Kind::traceFailed, failure);
    });
  }
}

LinkPort::~LinkPort() {
  // Dropped first, so that events raised by the release below can't reach a listener whose owner
  // may be going away.
  listener_ = nullptr;
  release();
}

void LinkPort::setAddress(std::int16_t lptAddr) {
  if (!released_) head().setAddress(lptAddr);
}

void LinkPort::write(std::uint8_t byte) {
  if (!released_) head().write(byte);
}

void LinkPort::endBurst() {
  if (!released_) head().endBurst();
}

void LinkPort::release() {
  if (released_) return;
  // Set before the work, so a listener that calls back during the release finds the port already
  // given up.
  released_ = true;
  selector_.release();
  if (trace_) trace_->close();
}

void LinkPort::report(PortEvent::Kind kind, const std::string& text) {
  // Built anew each time, so a trace failure appears once however many events follow.
  description_ = selector_.choiceText();
  if (!traceFailure_.empty()) description_ += "; " + traceFailure_;
  if (listener_) listener_(PortEvent{kind, text, description_});
}

}  // namespace vextral
