#pragma once

// Hamlib's own clients run against the program.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "e2e/run_program.h"
#include "support/loopback_ports.h"
#include "support/rigctld_proxy.h"
#include "support/temp_dir.h"

namespace vextral::test {

// Only stops a client that hangs; an answered command takes milliseconds.
inline constexpr auto kClientLimit = std::chrono::seconds(20);

// One run of Hamlib's rigctl against host:port with the given commands.
inline ProgramRun rigctl(const std::string& address, const std::vector<std::string>& commands, const TempDir& dir) {
  std::vector<std::string> arguments = {"/usr/bin/rigctl", "-m", "2", "-r", address};
  arguments.insert(arguments.end(), commands.begin(), commands.end());
  return runProgram(arguments, dir.path(), "", {}, kClientLimit);
}

// rigctl on the serial link at path with a Kenwood model, its debug log on
// standard error.
inline ProgramRun rigctlOnSerial(const std::string& model, const std::filesystem::path& path,
                                 const std::vector<std::string>& commands, const TempDir& dir) {
  std::vector<std::string> arguments = {"/usr/bin/rigctl", "-vvvv", "-m", model, "-r", path.string()};
  arguments.insert(arguments.end(), commands.begin(), commands.end());
  return runProgram(arguments, dir.path(), "", {}, kClientLimit);
}

// rigctl says so, on either stream, when a command was refused or left
// unanswered; it still ends with status 0.
inline bool rigctlReportsAnError(const ProgramRun& run) {
  for (const std::string* text : {&run.out, &run.err}) {
    if (text->find("error") != std::string::npos || text->find("timed out") != std::string::npos) return true;
  }
  return false;
}

inline void expectAnswered(const ProgramRun& run, const std::string& what) {
  EXPECT_FALSE(run.timedOut) << what << ": rigctl hung";
  EXPECT_EQ(run.status, 0) << what << ": " << run.out << run.err;
  EXPECT_FALSE(rigctlReportsAnError(run)) << what << ": " << run.out << run.err;
}

}  // namespace vextral::test
