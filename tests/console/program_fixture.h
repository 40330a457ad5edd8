#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/program.h"
#include "link/link_port.h"
#include "support/faulting_port.h"
#include "support/read_text.h"
#include "support/recording_display.h"
#include "support/scripted_keys.h"
#include "support/temp_dir.h"
#include "ui/text_screen.h"

namespace vextral::test {

// The whole program in-process: scripted keys, a screen model nobody draws,
// the simulated chip and a temporary current directory.
class ProgramFixture : public ::testing::Test {
 protected:
  ProgramFixture() {
    port->onEvent([this](const PortEvent& event) {
      if (frames != nullptr) frames->setPortLine(event.portLine);
    });
  }

  static std::unique_ptr<LinkPort> simulatedPort() {
    PortOptions options;
    options.choice = PortChoice{"sim", ""};
    return std::make_unique<LinkPort>(options);
  }

  void writeSettings(const std::string& bytes) { dir.write("vextral.dat", bytes); }

  std::string settingsFile() const {
    return test::readText(dir.file("vextral.dat"));
  }
  bool settingsFileExists() const { return std::filesystem::exists(dir.file("vextral.dat")); }

  int run(KeySource& keys) {
    Program program(screen, display, keys, faultingPort, dir.path());
    frames = &program.frames();
    const int status = program.run();
    frames = nullptr;
    fatalMessage = program.fatalMessage();
    settings = program.settings();
    return status;
  }

  // Keys typed ahead, then an end of input if the program asks for more.
  int run(std::vector<KeyCode> keys) {
    ScriptedKeySource source(std::move(keys), ScriptedKeySource::AtEnd::EndOfInput);
    return run(source);
  }

  // `length` characters of a row from a column, as the screen holds them.
  std::string at(int row, int column, std::size_t length) const {
    return screen.rowCharacters(row).substr(column - 1, length);
  }

  // Whether the status line has shown the notice, after the port line or
  // alone before the port was described.
  bool statusLineShowed(const std::string& notice) const {
    for (const std::string& line : display.portStatus) {
      if (line == notice || (line.size() > notice.size() + 2 &&
                             line.compare(line.size() - notice.size() - 2, std::string::npos, "; " + notice) == 0)) {
        return true;
      }
    }
    return false;
  }

  const SimulatedChip& chip() { return *port->simulatedChip(); }
  std::uint64_t reg(int serialAddress) { return chip().registerValue(serialAddress); }

  TempDir dir;
  TextScreen screen;
  RecordingDisplay display;
  std::unique_ptr<LinkPort> port = simulatedPort();
  // In front of the simulated chip: its bursts fail only when told to.
  FaultingPort faultingPort{*port};
  // The running program's way to the display, for the port line.
  FramePresenter* frames = nullptr;
  std::string fatalMessage;
  Settings settings;
};

}  // namespace vextral::test
