#include "link/port_selector.h"

#include <utility>

namespace vextral {

namespace {

std::string atAddress(const std::string& what, std::uint16_t address) {
  return what + " at " + std::to_string(address);
}

}  // namespace

PortSelector::PortSelector(PortOptions options)
    : PortSelector(std::move(options), ParportDiscovery(), std::make_unique<SystemPortOpener>()) {}

PortSelector::PortSelector(PortOptions options, ParportDiscovery discovery, std::unique_ptr<PortOpener> opener)
    : options_(std::move(options)), discovery_(std::move(discovery)), opener_(std::move(opener)) {
  if (!options_.traceFile.empty()) {
    trace_ = std::make_unique<VcdTrace>(options_.traceFile, options_.traceTime);
    traceFailure_ = trace_->failure();  // shown with the first choice
  }
}

PortSelector::~PortSelector() {
  listener_ = nullptr;
  release();
}

void PortSelector::prepare(std::int16_t lptAddr) {
  if (released_) return;
  const bool followsAddress = options_.choice == PortOptions::Choice::automatic;
  if (!chosen_ || (followsAddress && lptAddr != chosenAddress_)) choose(lptAddr);
}

void PortSelector::writeData(std::int16_t lptAddr, std::uint8_t byte) {
  if (released_) return;
  prepare(lptAddr);
  // The trace first: in real time its stamp is when the link wrote.
  if (trace_) {
    trace_->record(byte);
    checkTrace();
  }
  if (target_ != nullptr) noteWrite(target_->write(byte));
}

void PortSelector::endBurst() {
  if (released_) return;
  if (target_ != nullptr) noteWrite(target_->flush());
  if (!trace_) return;
  trace_->flush();
  checkTrace();
}

void PortSelector::release() {
  if (released_) return;
  released_ = true;
  releasePort();
  if (trace_) {
    trace_->close();
    checkTrace();
    trace_.reset();
  }
}

void PortSelector::onEvent(Listener listener) { listener_ = std::move(listener); }

SimulatedChip* PortSelector::simulatedChip() { return target_ == &chip_ ? &chip_ : nullptr; }

void PortSelector::choose(std::int16_t lptAddr) {
  // The port in use is given up before another one is opened.
  releasePort();
  chosen_ = true;
  chosenAddress_ = lptAddr;
  writeFailed_ = false;

  switch (options_.choice) {
    case PortOptions::Choice::simulated:
      target_ = &chip_;
      choiceText_ = "simulated chip (--port=sim)";
      report(PortEvent::Kind::chosen, choiceText_);
      break;
    case PortOptions::Choice::device:
      takeAsked(opener_->device(options_.device), options_.device);
      break;
    case PortOptions::Choice::gpio:
      takeAsked(opener_->gpio(options_.gpioLines), options_.gpioLines.label());
      break;
    case PortOptions::Choice::ftdi:
      takeAsked(opener_->ftdi(options_.ftdiAdapter), options_.ftdiAdapter.label());
      break;
    case PortOptions::Choice::automatic:
      chooseAutomatically(static_cast<std::uint16_t>(lptAddr));
      break;
  }
}

void PortSelector::chooseAutomatically(std::uint16_t address) {
  using Kind = PortEvent::Kind;
  const auto reported = discovery_.find(address);
  if (!reported) return simulate(Kind::chosen, atAddress("no parallel port", address));
  // USB adapters report their ports at base 0: there is no address to match.
  if (reported->base == 0) {
    return simulate(Kind::chosen,
                    reported->name + " has no I/O base; --port=" + reported->device.string() + " drives it");
  }
  if (discovery_.hasPpdev(*reported)) {
    std::string refusal = take(opener_->device(reported->device.string()), atAddress(reported->device.string(), address));
    if (!refusal.empty()) simulate(Kind::refused, std::move(refusal));
    return;
  }
  const std::string label = atAddress(reported->name, address) + ", direct I/O";
  if (!reported->pcStyle) return simulate(Kind::refused, "no ppdev; " + label + " refused: not a PC-style port");
  std::string refusal = take(opener_->direct(*reported), label);
  if (!refusal.empty()) simulate(Kind::refused, "no ppdev; " + refusal);
}

void PortSelector::takeAsked(std::unique_ptr<PortBackend> port, const std::string& label) {
  // The operator asked for this port: a refusal is no reason to simulate.
  if (std::string refusal = take(std::move(port), label); !refusal.empty()) {
    choiceText_ = std::move(refusal);
    report(PortEvent::Kind::refused, choiceText_);
  }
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

void PortSelector::simulate(PortEvent::Kind kind, std::string why) {
  target_ = &chip_;
  choiceText_ = "simulated chip: " + why;
  report(kind, choiceText_);
}

void PortSelector::releasePort() {
  target_ = nullptr;
  if (!port_) return;
  const PortOutcome released = port_->release();
  port_.reset();
  if (!released.ok()) report(PortEvent::Kind::releaseFailed, portLabel_ + ": " + released.reason());
}

void PortSelector::noteWrite(const PortOutcome& outcome) {
  if (outcome.ok() || writeFailed_) return;
  writeFailed_ = true;
  choiceText_ = portLabel_ + ": " + outcome.reason();
  report(PortEvent::Kind::writeFailed, choiceText_);
}

void PortSelector::checkTrace() {
  if (!traceFailure_.empty() || trace_->failure().empty()) return;
  traceFailure_ = trace_->failure();
  report(PortEvent::Kind::traceFailed, traceFailure_);
}

void PortSelector::report(PortEvent::Kind kind, std::string text) {
  description_ = choiceText_;
  if (!traceFailure_.empty()) description_ += "; " + traceFailure_;
  if (listener_) listener_(PortEvent{kind, std::move(text), description_});
}

}  // namespace vextral
