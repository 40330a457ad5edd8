#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "link/parport_discovery.h"
#include "link/port_opener.h"

namespace vextral::test {

// What the fake hardware saw: every open asked for, every byte by the port
// it went to, and every port given up.
struct FakeHardware {
  std::vector<std::string> deviceOpens;           // device paths
  std::vector<std::uint16_t> directOpens;         // I/O bases
  std::vector<std::pair<std::string, std::uint8_t>> writes;  // by label
  std::vector<std::string> released;

  std::set<std::string> workingDevices;
  bool directWorks = false;
  bool directAllowed = true;  // as for a root process
  bool writesFail = false;
};

class FakeBackend final : public PortBackend {
 public:
  FakeBackend(FakeHardware& hardware, std::string label)
      : hardware_(hardware), label_(std::move(label)), description_(label_) {}
  ~FakeBackend() override { hardware_.released.push_back(label_); }

  void write(std::uint8_t byte) override {
    hardware_.writes.emplace_back(label_, byte);
    if (hardware_.writesFail) description_ = label_ + ": PPWDATA failed (Input/output error)";
  }
  const std::string& description() const override { return description_; }

 private:
  FakeHardware& hardware_;
  std::string label_;
  std::string description_;
};

class FakePortOpener final : public PortOpener {
 public:
  explicit FakePortOpener(FakeHardware& hardware) : hardware_(hardware) {}

  OpenedPort openDevice(const std::string& devicePath, const std::string& label) override {
    hardware_.deviceOpens.push_back(devicePath);
    if (hardware_.workingDevices.count(devicePath) == 0) {
      return {nullptr, label + ": open failed (Permission denied)"};
    }
    return {std::make_unique<FakeBackend>(hardware_, label), {}};
  }

  OpenedPort openDirect(const ParallelPort& port, const std::string& label) override {
    if (!hardware_.directAllowed) return {};
    hardware_.directOpens.push_back(port.base);
    if (!hardware_.directWorks) return {nullptr, label + ": ioperm failed (Operation not permitted)"};
    return {std::make_unique<FakeBackend>(hardware_, label), {}};
  }

 private:
  FakeHardware& hardware_;
};

}  // namespace vextral::test
