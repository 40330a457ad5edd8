#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "link/parport_discovery.h"
#include "link/direct_io_port.h"
#include "link/port_opener.h"
#include "link/ppdev_port.h"

namespace vextral::test {

// What the fake hardware saw: every open asked for, every byte by the port
// it went to ("/dev/parport0", "io 888"), and every port given up.
struct FakeHardware {
  std::vector<std::string> deviceOpens;           // device paths, or "SCHEME:TARGET"
  std::vector<std::uint16_t> directOpens;         // I/O bases
  std::vector<std::pair<std::string, std::uint8_t>> writes;
  std::vector<std::string> released;
  std::vector<std::string> flushed;  // the ports told that a burst has ended

  std::set<std::string> workingDevices;
  std::string deviceRefusal = "open failed (Permission denied)";
  bool directWorks = false;
  bool directAllowed = true;  // as for a root process
  bool writesFail = false;
  bool releaseFails = false;
  bool flushesFail = false;  // as for a back end that sends a burst when it ends
  std::string openedNote;    // what an opened port adds to the port line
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

// Hardware for every back end of the port table. Direct I/O follows the
// root rule; every other back end is a device: a ppdev device by its path,
// another scheme's port as "SCHEME:TARGET".
class FakePortOpener final : public PortOpener {
 public:
  explicit FakePortOpener(FakeHardware& hardware) : hardware_(hardware) {}

  std::unique_ptr<PortBackend> make(std::string_view scheme, const std::string& target) override {
    if (scheme == kDirectIoScheme) return direct(target);
    const std::string name = scheme == kPpdevScheme ? target : std::string(scheme) + ":" + target;
    hardware_.deviceOpens.push_back(name);
    return std::make_unique<FakeBackend>(hardware_, name, hardware_.workingDevices.count(name) != 0,
                                         hardware_.deviceRefusal);
  }

 private:
  std::unique_ptr<PortBackend> direct(const std::string& base) {
    const std::string name = "io " + base;
    if (!hardware_.directAllowed) return std::make_unique<FakeBackend>(hardware_, name, false, "needs root");
    hardware_.directOpens.push_back(static_cast<std::uint16_t>(std::stoul(base)));
    return std::make_unique<FakeBackend>(hardware_, name, hardware_.directWorks,
                                         "ioperm failed (Operation not permitted)");
  }

  FakeHardware& hardware_;
};

}  // namespace vextral::test
