// Preloaded into the program with ftdi_stand_in.cpp by the end-to-end tests
// (LD_PRELOAD), in place of libftdi's functions; the bus comes from the
// environment.
//   STANDIN_FTDI_ADAPTERS=VID:PID:SERIAL:TYPE[:bound|:busy|:denied],...
//       TYPE is libftdi's chip type: R, 232H, 2232H, ...; none: no adapter
//   STANDIN_FTDI_FAIL=ftdi_write_data=-1,...   calls that fail with a code
//   STANDIN_FTDI_SHORT=N                        read-backs after the first come N bytes short
//   STANDIN_FTDI_LOG=FILE                       one line per event:
//     "open SERIAL", "detached SERIAL", "mode MASK MODE", "baud RATE",
//     "write NANOSECONDS HEX...", "close"
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/ftdi_stand_in.h"

namespace {

using vextral::test::FtdiStandIn;
using vextral::test::StandInAdapter;

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  for (std::string part; std::getline(stream, part, separator);) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

ftdi_chip_type chipType(const std::string& name) {
  static const std::map<std::string, ftdi_chip_type> types = {
      {"AM", TYPE_AM},       {"BM", TYPE_BM},       {"2232C", TYPE_2232C}, {"R", TYPE_R},
      {"2232H", TYPE_2232H}, {"4232H", TYPE_4232H}, {"232H", TYPE_232H},   {"230X", TYPE_230X}};
  const auto type = types.find(name);
  return type == types.end() ? TYPE_R : type->second;
}

class Log {
 public:
  explicit Log(const char* path) : fd_(::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) {}

  // Appends what the bus recorded since the last call.
  void update(const FtdiStandIn& bus) {
    std::string text;
    if (bus.opened != nullptr && bus.opened != lastOpened_) text += "open " + bus.opened->serial + "\n";
    if (bus.opened == nullptr && lastOpened_ != nullptr) text += "close\n";
    lastOpened_ = bus.opened;
    for (; detached_ < bus.detachedFrom.size(); ++detached_) text += "detached " + bus.detachedFrom[detached_] + "\n";
    for (; modes_ < bus.modes.size(); ++modes_) {
      text += "mode " + std::to_string(bus.modes[modes_].mask) + " " + std::to_string(bus.modes[modes_].mode) + "\n";
    }
    for (; rates_ < bus.baudRates.size(); ++rates_) text += "baud " + std::to_string(bus.baudRates[rates_]) + "\n";
    for (; buffers_ < bus.buffers.size(); ++buffers_) {
      const FtdiStandIn::Buffer& buffer = bus.buffers[buffers_];
      text += "write " + std::to_string(buffer.at.time_since_epoch().count());
      for (unsigned char byte : buffer.bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", byte);
        text += hex;
      }
      text += "\n";
    }
    if (!text.empty() && ::write(fd_, text.data(), text.size()) < 0) return;
  }

 private:
  int fd_;
  const StandInAdapter* lastOpened_ = nullptr;
  std::size_t detached_ = 0, modes_ = 0, rates_ = 0, buffers_ = 0;
};

// Set up before the program's main runs.
[[gnu::constructor]] void setUpBus() {
  FtdiStandIn& bus = vextral::test::ftdiStandIn();
  bus.adapters.clear();
  if (const char* adapters = std::getenv("STANDIN_FTDI_ADAPTERS")) {
    for (const std::string& entry : split(adapters, ',')) {
      const std::vector<std::string> fields = split(entry, ':');
      if (fields.size() < 4) continue;
      StandInAdapter adapter;
      adapter.vendor = std::stoi(fields[0], nullptr, 16);
      adapter.product = std::stoi(fields[1], nullptr, 16);
      adapter.serial = fields[2];
      adapter.type = chipType(fields[3]);
      for (std::size_t i = 4; i < fields.size(); ++i) {
        adapter.serialDriverBound |= fields[i] == "bound";
        adapter.heldByAnotherProgram |= fields[i] == "busy";
        adapter.permitted &= fields[i] != "denied";
      }
      bus.adapters.push_back(adapter);
    }
  }
  if (const char* failures = std::getenv("STANDIN_FTDI_FAIL")) {
    for (const std::string& entry : split(failures, ',')) {
      const auto equals = entry.find('=');
      if (equals != std::string::npos) bus.failures[entry.substr(0, equals)] = std::stoi(entry.substr(equals + 1));
    }
  }
  // The wires' first levels, at open, come back whole; what follows does not.
  const char* shortBy = std::getenv("STANDIN_FTDI_SHORT");
  static std::optional<Log> log;
  if (const char* path = std::getenv("STANDIN_FTDI_LOG")) log.emplace(path);
  bus.onChange = [&bus, shortBy] {
    if (shortBy != nullptr && !bus.buffers.empty()) bus.readBackShortBy = std::atoi(shortBy);
    if (log) log->update(bus);
  };
}

}  // namespace
