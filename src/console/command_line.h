#pragma once

#include <optional>
#include <string>

namespace vextral {

struct CommandLine {
  enum class Port { Auto, Simulated, Device };
  Port port = Port::Auto;
  std::string portDevice;  // with Port::Device
  std::string traceFile;   // empty: no trace
  bool window = false;
  int scale = 0;           // 0: the largest whole factor that fits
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
