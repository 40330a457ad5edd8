#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "link/link_port.h"
#include "remote/cat_session.h"
#include "remote/listen_address.h"
#include "remote/rig_frequency.h"

namespace vextral {

struct CommandLine {
  PortOptions port;  // --port and --trace, handed to the port as they are
  bool window = false;
  bool service = false;    // no screen and no keys, until stopped
  int scale = 0;           // 0: the largest whole factor that fits
  std::optional<ListenAddress> listen;  // empty: no rig-control server
  std::optional<std::filesystem::path> cat;  // empty: no CAT pseudo-terminal
  CatModel catModel = CatModel::Ts480;
  RigFrequency rigFrequency = RigFrequency::Output;
  bool help = false;
  bool version = false;
};

struct CommandLineResult {
  std::optional<CommandLine> options;  // empty when the arguments are wrong
  std::string error;                   // what was wrong
};

CommandLineResult parseCommandLine(int argc, char* const argv[]);

std::string usageText(const std::string& programName);

}  // namespace vextral
