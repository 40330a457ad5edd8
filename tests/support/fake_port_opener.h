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
// it went to ("/dev/parport0", "io 888"), and every port given up.
struct FakeHardware {
  std::vector<std::string> deviceOpens;           // device paths, GPIO labels and FTDI labels
  std::vector<std::uint16_t> directOpens;         // I/O bases
  std::vector<std::pair<std::string, std::uint8_t>> writes;
  std::vector<std::string> released;
  std::vector<std::string> flushed;  // the ports told that a burst has ended

  std::set<std::string> workingDevices;
  std::string deviceRefusal = "open failed (Permission denied)";
  bool directWorks = false;
  bool directAllowed = true;  // as for a root process
  bool writesFail = false;
  bool flushesFail = false;  // as for a back end that sends a burst when it ends
  bool releaseFails = false;
  std::string openedNote;  // what an opened port adds to the port line
};

class FakeBackend final : public PortBackend {
 public:
  FakeBackend(FakeHardware& hardware, std::string name, bool works, std::string refusal)
      : hardware_(hardware), name_(std::move(name)), works_(works), refusal_(std::move(refusal)) {}
  ~FakeBackend() override {
    if (open_) release();
  }

  PortOutcome open() override {
    if (!works_) return PortOutcome::refused(refusal_);
    open_ = true;
    return PortOutcome::done();
  }
  PortOutcome write(std::uint8_t byte) override {
    hardware_.writes.emplace_back(name_, byte);
    if (!open_) return PortOutcome::refused("written while not open");
    if (hardware_.writesFail) return PortOutcome::refused("PPWDATA failed (Input/output error)");
    return PortOutcome::done();
  }
  std::string note() const override { return open_ ? hardware_.openedNote : ""; }
  PortOutcome flush() override {
    hardware_.flushed.push_back(name_);
    if (hardware_.flushesFail) return PortOutcome::refused("ftdi_write_data failed (usb bulk write failed)");
    return PortOutcome::done();
  }
  PortOutcome release() override {
    if (!open_) return PortOutcome::done();
    open_ = false;
    hardware_.released.push_back(name_);
    if (hardware_.releaseFails) return PortOutcome::refused("PPRELEASE failed (No such device)");
    return PortOutcome::done();
  }

 private:
  FakeHardware& hardware_;
  std::string name_;
  bool works_;
  std::string refusal_;
  bool open_ = false;
};

class FakePortOpener final : public PortOpener {
 public:
  explicit FakePortOpener(FakeHardware& hardware) : hardware_(hardware) {}

  std::unique_ptr<PortBackend> device(const std::string& devicePath) override {
    hardware_.deviceOpens.push_back(devicePath);
    return std::make_unique<FakeBackend>(hardware_, devicePath, hardware_.workingDevices.count(devicePath) != 0,
                                         hardware_.deviceRefusal);
  }

  std::unique_ptr<PortBackend> gpio(const GpioLines& lines) override { return device(lines.label()); }
  std::unique_ptr<PortBackend> ftdi(const FtdiAdapter& adapter) override { return device(adapter.label()); }

  std::unique_ptr<PortBackend> direct(const ParallelPort& port) override {
    const std::string name = "io " + std::to_string(port.base);
    if (!hardware_.directAllowed) return std::make_unique<FakeBackend>(hardware_, name, false, "needs root");
    hardware_.directOpens.push_back(port.base);
    return std::make_unique<FakeBackend>(hardware_, name, hardware_.directWorks,
                                         "ioperm failed (Operation not permitted)");
  }

 private:
  FakeHardware& hardware_;
};

}  // namespace vextral::test
