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
  if (!options_.traceFile.empty()) trace_ = std::make_unique<VcdTrace>(options_.traceFile);
}

PortSelector::~PortSelector() = default;

void PortSelector::prepare(std::int16_t lptAddr) {
  const bool followsAddress = options_.choice == PortOptions::Choice::automatic;
  if (!chosen_ || (followsAddress && lptAddr != chosenAddress_)) choose(lptAddr);
}

void PortSelector::writeData(std::int16_t lptAddr, std::uint8_t byte) {
  prepare(lptAddr);
  if (target_ != nullptr) target_->write(byte);
  if (trace_) trace_->record(byte);
  const bool portChanged = port_ && target_ == port_.get() && port_->description() != portText_;
  const bool traceFailed = trace_ && !trace_->failure().empty() && !traceFailureShown_;
  if (portChanged || traceFailed) updateDescription();
}

void PortSelector::endBurst() {
  if (!trace_) return;
  trace_->flush();
  if (!trace_->failure().empty() && !traceFailureShown_) updateDescription();
}

void PortSelector::onDescriptionChange(DescriptionListener listener) { listener_ = std::move(listener); }

SimulatedChip* PortSelector::simulatedChip() { return target_ == &chip_ ? &chip_ : nullptr; }

void PortSelector::choose(std::int16_t lptAddr) {
  // The port in use is given up before another one is opened.
  target_ = nullptr;
  port_.reset();
  chosen_ = true;
  chosenAddress_ = lptAddr;
  const auto address = static_cast<std::uint16_t>(lptAddr);

  switch (options_.choice) {
    case PortOptions::Choice::simulated:
      target_ = &chip_;
      choiceText_ = "simulated chip (--port=sim)";
      break;
    case PortOptions::Choice::device: {
      OpenedPort opened = opener_->openDevice(options_.device, options_.device);
      port_ = std::move(opened.backend);
      target_ = port_.get();
      choiceText_ = std::move(opened.failure);
      break;
    }
    case PortOptions::Choice::automatic:
      chooseAutomatically(address);
      break;
  }
  updateDescription();
}

void PortSelector::chooseAutomatically(std::uint16_t address) {
  const auto reported = discovery_.find(address);
  if (!reported) {
    target_ = &chip_;
    choiceText_ = atAddress("simulated chip: no parallel port", address);
    return;
  }
  const std::string device = reported->device.string();
  OpenedPort opened = opener_->openDevice(device, atAddress(device, address));
  if (!opened.backend) {
    OpenedPort direct = opener_->openDirect(*reported, atAddress(reported->name, address) + ", direct I/O");
    if (direct.backend) {
      opened = std::move(direct);
    } else if (!direct.failure.empty()) {
      opened.failure += "; " + direct.failure;
    }
  }
  if (opened.backend) {
    port_ = std::move(opened.backend);
    target_ = port_.get();
  } else {
    target_ = &chip_;
    choiceText_ = "simulated chip: " + opened.failure;
  }
}

void PortSelector::updateDescription() {
  std::string text = choiceText_;
  if (port_ && target_ == port_.get()) {
    portText_ = port_->description();
    text = portText_;
  }
  traceFailureShown_ = trace_ && !trace_->failure().empty();
  if (traceFailureShown_) text += "; " + trace_->failure();
  if (text == description_) return;
  description_ = std::move(text);
  if (listener_) listener_(description_);
}

}  // namespace vextral
