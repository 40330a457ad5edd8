#pragma once

// What the tests of a remote endpoint (the rigctl server, the CAT link)
// compare a remote set with, and how they start the program in a pane.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "e2e/background_program.h"
#include "e2e/run_program.h"
#include "e2e/tmux_session.h"
#include "support/temp_dir.h"
#include "support/vcd_reader.h"

namespace vextral::test {

// A run that typed "f7.05" at the prompt from settings: its screen and the
// bursts it clocked out.
struct TypedFrequencyRun {
  ProgramRun run;
  std::vector<std::uint8_t> portBytes;
};

inline TypedFrequencyRun typeFrequency705(const std::string& settings) {
  TempDir dir;
  dir.write("vextral.dat", settings);
  TypedFrequencyRun typed{runProgram({VEXTRAL_BINARY, "--port=sim", "--trace=trace.vcd"}, dir.path(), "f7.05\rx"), {}};
  EXPECT_EQ(typed.run.status, 0) << typed.run.err;
  if (typed.run.status == 0) typed.portBytes = readVcd(dir.file("trace.vcd")).portBytes();
  return typed;
}

// The shell command of a tmux pane that runs the program with options from
// settings, then shows its exit status and stays open to be read.
inline std::string paneCommand(const std::string& settings, const std::string& options) {
  return "printf " + shellQuoted(settings) + " > vextral.dat; " + shellQuoted(VEXTRAL_BINARY) + " " + options +
         "; echo \"EXIT=$?\"; exec sleep 600";
}

// The program run in the background on the simulated port with an endpoint,
// tracing its bursts to trace.vcd in dir, and ended as the operator ends it.
class HeadlessEndpointRun : public ::testing::Test {
 protected:
  void launch(const std::string& settings, const std::string& endpointOption, const std::vector<std::string>& options) {
    dir.write("vextral.dat", settings);
    std::vector<std::string> arguments = {VEXTRAL_BINARY, "--port=sim", endpointOption, "--trace=trace.vcd"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    program = std::make_unique<BackgroundProgram>(arguments, dir.path());
  }

  // Its exit status.
  int finish() {
    program->type("x");
    program->closeInput();
    return program->wait();
  }

  TempDir dir;
  std::unique_ptr<BackgroundProgram> program;
};

}  // namespace vextral::test
