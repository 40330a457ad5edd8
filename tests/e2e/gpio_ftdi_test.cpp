// The real program on GPIO lines and on an FTDI adapter, each stood in for
// by a library preloaded into it (tests/support/gpio_stand_in_preload.cpp,
// ftdi_stand_in_preload.cpp): what the emulated lines and pins received is
// what the simulated chip receives for the same keys, and refusals say why.
// --port=gpio and --port=ftdi are never chosen automatically, and the runs
// name no parallel port, so none can reach an I/O port.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/run_program.h"
#include "e2e/tmux_session.h"
#include "link/line_bits.h"
#include "link/simulated_chip.h"
#include "support/read_text.h"
#include "support/temp_dir.h"
#include "support/vcd_reader.h"

namespace vextral::test {
namespace {

constexpr const char* kSettings = "10,9,100,0,888\r\n";
// A new frequency, then the output stage switched: three bursts in all.
constexpr const char* kKeys = "17.05\rlx";

using Environment = std::vector<std::pair<std::string, std::string>>;

// The stand-in preloaded into the program, which is built with
// AddressSanitizer: its runtime then no longer comes first, which is sound
// here, as the stand-in is instrumented the same way.
Environment preloading(const char* library, Environment settings) {
  const char* asan = getenv("ASAN_OPTIONS");
  settings.emplace_back("LD_PRELOAD", library);
  settings.emplace_back("ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0");
  return settings;
}

Environment gpioChip(const TempDir& dir, Environment more = {}) {
  more.emplace_back("STANDIN_GPIO_CHIP", "/dev/gpiochip0");
  more.emplace_back("STANDIN_GPIO_LOG", dir.file("lines.log"));
  return preloading(VEXTRAL_GPIO_STAND_IN, std::move(more));
}

Environment ftdiBus(const TempDir& dir, const std::string& adapters, Environment more = {}) {
  more.emplace_back("STANDIN_FTDI_ADAPTERS", adapters);
  more.emplace_back("STANDIN_FTDI_LOG", dir.file("pins.log"));
  return preloading(VEXTRAL_FTDI_STAND_IN, std::move(more));
}

ProgramRun vextral(const TempDir& dir, std::vector<std::string> options, const Environment& environment = {},
                   const std::string& input = kKeys) {
  options.insert(options.begin(), VEXTRAL_BINARY);
  return runProgram(options, dir.path(), input, [&environment] {
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
  });
}

std::vector<std::string> logLines(const std::string& text, const std::string& kind) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(kind + " ", 0) == 0 || line == kind) lines.push_back(line);
  }
  return lines;
}

// The port bytes that the emulated GPIO lines were set to, one per
// set-values call ("set NANOSECONDS LEVELS").
std::vector<std::uint8_t> bytesOnTheLines(const std::string& log) {
  std::vector<std::uint8_t> bytes;
  for (const std::string& line : logLines(log, "set")) {
    bytes.push_back(portByteOf(static_cast<std::uint8_t>(std::stoul(line.substr(line.rfind(' ') + 1)))));
  }
  return bytes;
}

// The port bytes that reached the adapter's pins ("write NANOSECONDS HEX..."),
// after the first write, which sets the wires' levels at rest when it opens.
std::vector<std::uint8_t> bytesOnThePins(const std::string& log) {
  std::vector<std::uint8_t> bytes;
  const std::vector<std::string> writes = logLines(log, "write");
  for (std::size_t i = 1; i < writes.size(); ++i) {
    std::istringstream fields(writes[i].substr(6));
    std::string stamp;
    fields >> stamp;
    for (std::string hex; fields >> hex;) bytes.push_back(portByteOf(static_cast<std::uint8_t>(std::stoul(hex, nullptr, 16))));
  }
  return bytes;
}

SimulatedChip decoded(const std::vector<std::uint8_t>& bytes) {
  SimulatedChip chip;
  for (std::uint8_t byte : bytes) chip.write(byte);
  return chip;
}

// A host for the wires, as a run names it and as its stand-in reports.
struct Host {
  const char* name;
  std::string option;
  std::function<Environment(const TempDir&)> environment;
  std::string portLine;
  std::function<std::vector<std::uint8_t>(const TempDir&)> received;
};

const Host kHosts[] = {
    {"Gpio", "--port=gpio:gpiochip0:17,27,22,23", [](const TempDir& dir) { return gpioChip(dir); },
     "gpiochip0 lines 17,27,22,23", [](const TempDir& dir) { return bytesOnTheLines(readText(dir.file("lines.log"))); }},
    {"GpioByPath", "--port=gpio:/dev/gpiochip0:5,6,13,19", [](const TempDir& dir) { return gpioChip(dir); },
     "gpiochip0 lines 5,6,13,19", [](const TempDir& dir) { return bytesOnTheLines(readText(dir.file("lines.log"))); }},
    {"Ftdi", "--port=ftdi", [](const TempDir& dir) { return ftdiBus(dir, "0403:6014:FT9ZX1:232H"); }, "FTDI adapter",
     [](const TempDir& dir) { return bytesOnThePins(readText(dir.file("pins.log"))); }},
    // An FT232R holds fewer pins read back than a burst has: it goes in pieces.
    {"FtdiBySerialUnderTheSerialDriver", "--port=ftdi:A1B2C3",
     [](const TempDir& dir) { return ftdiBus(dir, "0403:6014:OTHER:232H,0403:6001:A1B2C3:R:bound"); },
     "FTDI A1B2C3 (serial driver detached)",
     [](const TempDir& dir) { return bytesOnThePins(readText(dir.file("pins.log"))); }},
    {"FtdiByIds", "--port=ftdi:403:6001:1",
     [](const TempDir& dir) { return ftdiBus(dir, "0403:6001:FIRST:R,0403:6001:SECOND:R"); }, "FTDI 0403:6001 #1",
     [](const TempDir& dir) { return bytesOnThePins(readText(dir.file("pins.log"))); }},
};

class HostTest : public ::testing::TestWithParam<Host> {};

TEST_P(HostTest, CarriesWhatTheSimulatedChipGetsForTheSameKeys) {
  TempDir simulated;
  simulated.write("vextral.dat", kSettings);
  const ProgramRun reference = vextral(simulated, {"--port=sim", "--trace=t.vcd"});
  ASSERT_EQ(reference.status, 0) << reference.err;

  TempDir dir;
  dir.write("vextral.dat", kSettings);
  const ProgramRun run = vextral(dir, {GetParam().option, "--trace=t.vcd"}, GetParam().environment(dir));
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, GetParam().portLine + "\n");
  EXPECT_EQ(run.out, reference.out) << "the final screen";
  EXPECT_EQ(readText(dir.file("t.vcd")), readText(simulated.file("t.vcd"))) << "the trace";
  EXPECT_EQ(readText(dir.file("vextral.dat")), readText(simulated.file("vextral.dat")));

  const std::vector<std::uint8_t> sent = readVcd(simulated.file("t.vcd")).portBytes();
  const std::vector<std::uint8_t> received = GetParam().received(dir);
  ASSERT_EQ(received.size(), sent.size());
  EXPECT_EQ(received, sent);
  const SimulatedChip chip = decoded(received);
  EXPECT_EQ(chip.bursts(), 3);
  EXPECT_EQ(chip.registerValue(2), decoded(sent).registerValue(2));
  EXPECT_EQ(chip.registerValue(2), 0x120C49BA5E35u) << "7.05 MHz from 100 MHz";
  EXPECT_EQ(chip.registerValue(7), 0x00200101u) << "inverse sinc on";
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostTest, ::testing::ValuesIn(kHosts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostLifecycleTest, GpioLinesAreRequestedOnceAndReleasedAtExit) {
  TempDir dir;
  dir.write("vextral.dat", kSettings);
  const ProgramRun run = vextral(dir, {"--port=gpio:gpiochip0:17,27,22,23"}, gpioChip(dir));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string log = readText(dir.file("lines.log"));
  EXPECT_EQ(logLines(log, "request"), std::vector<std::string>{"request 17,27,22,23 vextral 1"})
      << "as outputs, chip select high";
  EXPECT_EQ(logLines(log, "release").size(), 1u);
  EXPECT_EQ(log.substr(log.rfind('\n', log.size() - 2) + 1), "release\n") << "nothing after the release";
}

TEST(HostLifecycleTest, FtdiAdapterLeavesBitBangAndIsClosedAtExit) {
  TempDir dir;
  dir.write("vextral.dat", kSettings);
  const ProgramRun run = vextral(dir, {"--port=ftdi"}, ftdiBus(dir, "0403:6001:A1B2C3:R"));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string log = readText(dir.file("pins.log"));
  EXPECT_EQ(logLines(log, "mode"), (std::vector<std::string>{"mode 15 4", "mode 0 0"}))
      << "synchronous bit-bang on bits 0 to 3, then reset";
  EXPECT_EQ(logLines(log, "baud"), std::vector<std::string>{"baud 1500"});
  EXPECT_EQ(logLines(log, "close").size(), 1u);
  EXPECT_EQ(log.substr(log.rfind('\n', log.size() - 2) + 1), "close\n");
}

// A port asked for and refused: the program runs on without one, says why,
// and nothing reaches the lines or the pins.
struct Refusal {
  const char* name;
  std::string option;
  std::function<Environment(const TempDir&)> environment;
  std::string portLine;
  const char* log;  // what the stand-in logs; it must hold no write
};

const Refusal kRefusals[] = {
    {"GpioLineHeld", "--port=gpio:gpiochip0:17,27,22,23",
     [](const TempDir& dir) { return gpioChip(dir, {{"STANDIN_GPIO_HELD", "22=spi0 CS0"}}); },
     "gpiochip0 lines 17,27,22,23 refused: GPIO_V2_GET_LINE failed (Device or resource busy): line 22 is held by "
     "\"spi0 CS0\"",
     "lines.log"},
    {"GpioRequestFails", "--port=gpio:gpiochip0:17,27,22,23",
     [](const TempDir& dir) { return gpioChip(dir, {{"STANDIN_GPIO_REQUEST_ERRNO", "5"}}); },
     "gpiochip0 lines 17,27,22,23 refused: GPIO_V2_GET_LINE failed (Input/output error)", "lines.log"},
    {"GpioLineBeyondTheChip", "--port=gpio:gpiochip0:17,27,22,60", [](const TempDir& dir) { return gpioChip(dir); },
     "gpiochip0 lines 17,27,22,60 refused: gpiochip0 has 58 lines, no line 60", "lines.log"},
    // Without the stand-in: what the kernel itself answers.
    {"GpioOnAFile", "--port=gpio:./vextral.dat:17,27,22,23", [](const TempDir&) { return Environment{}; },
     "vextral.dat lines 17,27,22,23 refused: ./vextral.dat is not a GPIO chip (Inappropriate ioctl for device)",
     nullptr},
    {"GpioOnAnotherDevice", "--port=gpio:/dev/null:17,27,22,23", [](const TempDir&) { return Environment{}; },
     "null lines 17,27,22,23 refused: /dev/null is not a GPIO chip (Inappropriate ioctl for device)", nullptr},
    {"GpioNoSuchChip", "--port=gpio:gpiochip9:17,27,22,23", [](const TempDir& dir) { return gpioChip(dir); },
     "gpiochip9 lines 17,27,22,23 refused: open /dev/gpiochip9 failed (No such file or directory)", "lines.log"},
    {"FtdiAbsent", "--port=ftdi", [](const TempDir& dir) { return ftdiBus(dir, ""); },
     "FTDI adapter refused: absent: no FTDI adapter found", "pins.log"},
    {"FtdiNoSuchSerial", "--port=ftdi:ZZZ", [](const TempDir& dir) { return ftdiBus(dir, "0403:6001:A1B2C3:R"); },
     "FTDI ZZZ refused: absent: no FTDI adapter with serial number ZZZ", "pins.log"},
    {"FtdiHeldByAnotherProgram", "--port=ftdi", [](const TempDir& dir) { return ftdiBus(dir, "0403:6001:A1B2C3:R:busy"); },
     "FTDI adapter refused: busy: another program holds the adapter (unable to claim usb device. Make sure the "
     "default FTDI driver is not in use)",
     "pins.log"},
    {"FtdiNoPermission", "--port=ftdi", [](const TempDir& dir) { return ftdiBus(dir, "0403:6001:A1B2C3:R:denied"); },
     "FTDI adapter refused: no permission to use the adapter (usb_open() failed); a udev rule gives it", "pins.log"},
    {"FtdiNoBitBang", "--port=ftdi",
     [](const TempDir& dir) {
       return ftdiBus(dir, "0403:6001:A1B2C3:AM", {{"STANDIN_FTDI_FAIL", "ftdi_set_bitmode=-1"}});
     },
     "FTDI adapter refused: ftdi_set_bitmode failed (unable to configure bitbang mode. Perhaps not a BM/2232C type "
     "chip?)",
     "pins.log"},
};

class RefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusalTest, SaysWhyAndDrivesNothing) {
  TempDir dir;
  dir.write("vextral.dat", kSettings);
  const ProgramRun run = vextral(dir, {GetParam().option}, GetParam().environment(dir));
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, GetParam().portLine + "\n");
  EXPECT_EQ(readText(dir.file("vextral.dat")), "7.05,9,100,0,888\r\n") << "the program ran on";
  if (GetParam().log != nullptr) {
    const std::string log = readText(dir.file(GetParam().log));
    EXPECT_TRUE(logLines(log, "set").empty()) << log;
    EXPECT_TRUE(logLines(log, "write").empty()) << log;
    EXPECT_TRUE(logLines(log, "request").empty()) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// A burst whose pins did not all come back: the chip's state is unknown,
// and the port line says so from then on.
TEST(HostFailureTest, FtdiShortReadBackIsAFailedWrite) {
  TempDir dir;
  dir.write("vextral.dat", kSettings);
  const ProgramRun run =
      vextral(dir, {"--port=ftdi"}, ftdiBus(dir, "0403:6014:FT9ZX1:232H", {{"STANDIN_FTDI_SHORT", "3"}}));
  ASSERT_EQ(run.status, 0) << run.err;
  // The first burst failed before anything was shown: the port line says so from the start.
  EXPECT_EQ(run.err, "FTDI adapter: short read-back (553 of 556 bytes)\n");
}

TEST(HostOptionTest, WrongParametersAreAUsageError) {
  TempDir dir;
  for (const auto& [option, said] :
       {std::pair<std::string, std::string>{"--port=gpio:gpiochip0:17,27,22",
                                            "--port gpio needs four line numbers for CS,RESET,SCLK,SDIO"},
        {"--port=gpio:gpiochip0:17,17,22,23", "--port gpio has line 17 twice"},
        {"--port=ftdi:0403:xyz", "--port ftdi takes VID:PID[:INDEX] with two hexadecimal USB ids"}}) {
    const ProgramRun run = vextral(dir, {option}, {}, "");
    EXPECT_EQ(run.status, 2) << option;
    EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << option;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("vextral.dat"))) << "the settings are neither read nor written";
}

// On a real terminal the port line names the host, and the chip view shows
// what the lines carried, as with the simulated chip.
TEST(HostTerminalTest, PortLineAndChipViewOnTheTerminal) {
  for (const bool gpio : {true, false}) {
    TempDir dir;
    const Environment environment = gpio ? gpioChip(dir) : ftdiBus(dir, "0403:6001:A1B2C3:R:bound");
    std::string command = "printf " + shellQuoted(kSettings) + " > vextral.dat; ";
    for (const auto& [name, value] : environment) command += name + "=" + shellQuoted(value) + " ";
    command += shellQuoted(VEXTRAL_BINARY) + (gpio ? " --port=gpio:gpiochip0:17,27,22,23" : " --port=ftdi") +
               "; echo \"EXIT=$?\"; echo DONE; exec sleep 600";
    TmuxSession session(command, 80, 32);
    ASSERT_TRUE(session.waitForText(gpio ? "gpiochip0 lines 17,27,22,23" : "FTDI adapter (serial driver detached)"))
        << session.capture();
    ASSERT_TRUE(session.waitForText("FTW 199999999999 10000000.000000 Hz  level I4095 Q4095  556 wr "))
        << session.capture();
    session.sendKeys({"l"});
    ASSERT_TRUE(session.waitForText("FTW 199999999999 10000000.000000 Hz  inv. sinc  412 wr ")) << session.capture();
    session.sendKeys({"x"});
    ASSERT_TRUE(session.waitForText("DONE")) << session.capture();
    EXPECT_NE(session.capture().find("EXIT=0"), std::string::npos) << session.capture();
    const std::vector<std::uint8_t> received =
        gpio ? bytesOnTheLines(readText(dir.file("lines.log"))) : bytesOnThePins(readText(dir.file("pins.log")));
    EXPECT_EQ(received.size(), 556u + 412u);
    EXPECT_EQ(decoded(received).registerValue(7), 0x00200101u);
  }
}

}  // namespace
}  // namespace vextral::test
