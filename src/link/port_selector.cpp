/*
 * Keeps one current target for the link's bytes and switches it when an address is told.
 * setAddress gives up the old port and lets the route choose; the route calls back into take,
 * simulate or refuse, which set target_ and the port line. write and endBurst go to target_ and do
 * nothing while it is null. After release nothing is chosen or written again.
 */
#include "link/port_selector.h"

#include <utility>

namespace vextral {

PortSelector::PortSelector(std::unique_ptr<PortRoute> route, ParportDiscovery discovery,
                           std::unique_ptr<PortOpener> opener)
    : route_(std::move(route)), discovery_(std::move(discovery)), opener_(std::move(opener)) {}

PortSelector::~PortSelector() {
  // Without a listener, report stays silent if the release below fails.
  listener_ = nullptr;
  release();
}

void PortSelector::setAddress(std::int16_t lptAddr) {
  if (released_) return;
  // A route that follows the address chooses again only when the value changes.
  if (chosen_ && (!route_->followsAddress() || lptAddr == chosenAddress_)) return;
  // The port in use is given up before another one is opened.
  releasePort();
  chosen_ = true;
  chosenAddress_ = lptAddr;
  writeFailed_ = false;
  // Addresses from 0x8000 up arrive negative: -12288 becomes 0xD000 here.
  route_->choose(static_cast<std::uint16_t>(lptAddr), *this);
}

void PortSelector::write(std::uint8_t byte) {
  if (released_ || target_ == nullptr) return;
  noteWrite(target_->write(byte));
}

void PortSelector::endBurst() {
  if (released_ || target_ == nullptr) return;
  noteWrite(target_->flush());
}

void PortSelector::noteWrite(const PortOutcome& outcome) {
  // Later failures stay silent until setAddress clears the flag for the next choice, though bytes
  // still go to the port.
  if (outcome.ok() || writeFailed_) return;
  writeFailed_ = true;
  choiceText_ = portLabel_ + ": " + outcome.reason();
  report(PortEvent::Kind::writeFailed, choiceText_);
}

void PortSelector::release() {
  if (released_) return;
  released_ = true;
  releasePort();
}

std::unique_ptr<PortBackend> PortSelector::make(std::string_view scheme, const std::string& target) {
  return opener_->make(scheme, target);
}

std::string PortSelector::take(std::unique_ptr<PortBackend> port, const std::string& label) {
  const PortOutcome opened = port->open();
  if (!opened.ok()) {
    target_ = nullptr;
    return label + " refused: " + opened.reason();
  }
  port_ = std::move(port);
  const std::string note = port_->note();
  portLabel_ = note.empty() ? label : label + " (" + note + ")";
  target_ = port_.get();
  choiceText_ = portLabel_;
  report(PortEvent::Kind::chosen, choiceText_);
  return {};
}

void PortSelector::simulate(PortEvent::Kind kind, std::string text) {
  target_ = &chip_;
  choiceText_ = std::move(text);
  report(kind, choiceText_);
}

void PortSelector::refuse(std::string text) {
  target_ = nullptr;
  choiceText_ = std::move(text);
  report(PortEvent::Kind::refused, choiceText_);
}

void PortSelector::releasePort() {
  // Cleared first, so that target_ does not point at the port destroyed below.
  target_ = nullptr;
  if (!port_) return;
  const PortOutcome released = port_->release();
  port_.reset();
  if (!released.ok()) report(PortEvent::Kind::releaseFailed, portLabel_ + ": " + released.reason());
}

void PortSelector::report(PortEvent::Kind kind, const std::string& text) {
  if (listener_) listener_(kind, text);
}

}  // namespace vextral
