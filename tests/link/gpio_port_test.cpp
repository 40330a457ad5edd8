/*
 * Tests GpioPort, which drives the four chip lines through the Linux GPIO character device, with
 * the system calls replaced by an emulated chip. Opening requests the lines at their idle levels,
 * each write sets the four in one call, and release gives them back. The emulation records a state
 * for the request and one for each write, which the tests compare with expected levels or replay
 * into a SimulatedChip. Other suites cover the text that names chip and lines, and the reasons
 * given when opening is refused.
 */
#include "link/gpio_port.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/line_bits.h"
#include "link/simulated_chip.h"
#include "support/emulated_gpio_chip.h"
#include "support/gpio_stand_in.h"
#include "support/line_bytes.h"
#include "support/temp_dir.h"

namespace vextral {
namespace {

using test::EmulatedGpioChip;

using test::EmulatedGpioCalls;

class GpioPortTest : public ::testing::Test {
 protected:
  EmulatedGpioChip chip;
  // Refers to chip, which therefore has to be declared first.
  EmulatedGpioCalls calls{chip};
  GpioLines lines{"gpiochip0", {17, 27, 22, 23}};

  // Built on demand, so a test can change lines beforehand. The port is constructed directly in
  // the caller's variable with no temporary, so only one destructor runs and the release counts
  // below stay exact.
  GpioPort port() { return GpioPort(lines, calls); }
};

// A bare name is looked up under /dev, while a path is used as given. The label shows the last
// part of either, so both spellings read alike.
TEST_F(GpioPortTest, NamesTheChipAndLinesByTheirNumbers) {
  EXPECT_EQ(lines.label(), "gpiochip0 lines 17,27,22,23");
  EXPECT_EQ(lines.devicePath(), "/dev/gpiochip0");
  const GpioLines byPath{"/dev/gpiochip4", {0, 1, 2, 3}};
  EXPECT_EQ(byPath.label(), "gpiochip4 lines 0,1,2,3");
  EXPECT_EQ(byPath.devicePath(), "/dev/gpiochip4");
}

struct ParameterCase {
  const char* name;
  const char* text;  // after "gpio:"
  std::string chip;  // empty: refused
  std::array<std::uint32_t, 4> offsets;
  std::string fault;
};

class GpioParameterTest : public ::testing::TestWithParam<ParameterCase> {};

TEST_P(GpioParameterTest, ReadsTheChipAndFourLines) {
  std::string fault;
  const std::optional<GpioLines> lines = parseGpioLines(GetParam().text, fault);
  // An empty chip marks a text that must be refused, and only then is fault compared.
  if (GetParam().chip.empty()) {
    EXPECT_FALSE(lines.has_value());
    EXPECT_EQ(fault, GetParam().fault);
    return;
  }
  ASSERT_TRUE(lines.has_value()) << fault;
  EXPECT_EQ(lines->chip, GetParam().chip);
  EXPECT_EQ(lines->offsets, GetParam().offsets);
}

const std::string kUsage = "needs CHIP:CS,RESET,SCLK,SDIO, such as gpio:gpiochip0:17,27,22,23";
const std::string kFourLines = "needs four line numbers for CS,RESET,SCLK,SDIO, such as 17,27,22,23";

// The text is split at the last colon, so a path with colons keeps them. Line numbers are plain
// decimal digits: signs and spaces are refused, and 4294967296 is 2^32, one more than 32 bits
// hold. A repeated line is well formed but would put two signals on one wire, so it gets its own
// message.
INSTANTIATE_TEST_SUITE_P(
    Parameters, GpioParameterTest,
    ::testing::Values(ParameterCase{"ByName", "gpiochip0:17,27,22,23", "gpiochip0", {17, 27, 22, 23}, ""},
                      ParameterCase{"ByPath", "/dev/gpiochip4:0,1,2,3", "/dev/gpiochip4", {0, 1, 2, 3}, ""},
                      // A path may hold a colon; the lines come after the last.
                      ParameterCase{"PathWithColon", "/dev/by-id/usb:1:5,6,7,8", "/dev/by-id/usb:1", {5, 6, 7, 8}, ""},
                      ParameterCase{"NoLines", "gpiochip0", "", {}, kUsage},
                      ParameterCase{"NoChip", ":1,2,3,4", "", {}, kUsage},
                      ParameterCase{"ThreeLines", "gpiochip0:1,2,3", "", {}, kFourLines},
                      ParameterCase{"FiveLines", "gpiochip0:1,2,3,4,5", "", {}, kFourLines},
                      ParameterCase{"EmptyLine", "gpiochip0:1,,3,4", "", {}, kFourLines},
                      ParameterCase{"NotANumber", "gpiochip0:1,2,x,4", "", {}, kFourLines},
                      ParameterCase{"Negative", "gpiochip0:1,2,-3,4", "", {}, kFourLines},
                      ParameterCase{"Signed", "gpiochip0:+1,2,3,4", "", {}, kFourLines},
                      ParameterCase{"Spaces", "gpiochip0:1, 2,3,4", "", {}, kFourLines},
                      ParameterCase{"BeyondTheKernelsRange", "gpiochip0:1,2,3,4294967296", "", {}, kFourLines},
                      ParameterCase{"LineTwice", "gpiochip0:17,27,17,23", "", {}, "has line 17 twice"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GpioPortTest, RequestsTheFourLinesAsOutputsAtTheLevelsBetweenBursts) {
  GpioPort gpio = port();
  ASSERT_TRUE(gpio.open().ok());

  EXPECT_EQ(calls.opened, std::vector<std::string>{"/dev/gpiochip0"});
  // The access mode is a field of several bits, not a flag, so it has to be masked out before it
  // is compared.
  EXPECT_EQ(calls.openFlags & O_ACCMODE, O_RDWR);
  EXPECT_NE(calls.openFlags & O_CLOEXEC, 0);
  EXPECT_NE(calls.openFlags & O_NOCTTY, 0);
  EXPECT_EQ(chip.requestedOffsets, (std::vector<std::uint32_t>{17, 27, 22, 23}));
  EXPECT_EQ(chip.consumer, "vextral");
  EXPECT_EQ(chip.requestFlags, GPIO_V2_LINE_FLAG_OUTPUT);
  // Chip select high (deselected), the rest low, before any write.
  ASSERT_EQ(chip.states.size(), 1u);
  EXPECT_EQ(chip.states[0].levels, 0b0001u);
  // The request lives on without the chip's descriptor.
  EXPECT_EQ(calls.chipDescriptorsOpen(), 0);
}

struct WriteCase {
  const char* name;
  std::uint8_t byte;
  std::uint64_t levels;  // chip select, I/O reset, clock, data in bits 0 to 3
};

// The byte uses parallel-port bit positions, while levels follows the order of the requested
// lines, so each case checks the mapping from one to the other.
class GpioWriteTest : public GpioPortTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(GpioWriteTest, EachByteSetsAllFourLinesInOneCall) {
  GpioPort gpio = port();
  ASSERT_TRUE(gpio.open().ok());
  ASSERT_TRUE(gpio.write(GetParam().byte).ok());
  // One state from open and one from the write. Setting the lines one by one would add states in
  // which clock and data belong to different bytes.
  ASSERT_EQ(chip.states.size(), 2u);
  EXPECT_EQ(chip.states[1].levels, GetParam().levels);
}

// 0xE1 sets exactly D0 and D5 to D7, and no line may go high for them.
INSTANTIATE_TEST_SUITE_P(Bytes, GpioWriteTest,
                         ::testing::Values(WriteCase{"AllLow", 0, 0b0000}, WriteCase{"ChipSelect", kCsBit, 0b0001},
                                           WriteCase{"IoReset", kIoResetBit, 0b0010},
                                           WriteCase{"Clock", kSclkBit, 0b0100}, WriteCase{"Data", kSdioBit, 0b1000},
                                           WriteCase{"ClockWithData", kSclkBit | kSdioBit, 0b1100},
                                           // D0 and D5 to D7 are no wires.
                                           WriteCase{"UnusedBitsIgnored", 0xE1, 0b0000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GpioPortTest, BurstOnTheLinesDecodesAsOnTheParallelPort) {
  const std::vector<std::uint8_t> burst = test::levelControlBurst();
  GpioPort gpio = port();
  ASSERT_TRUE(gpio.open().ok());
  for (std::uint8_t byte : burst) ASSERT_TRUE(gpio.write(byte).ok());

  SimulatedChip fromPort;
  for (std::uint8_t byte : burst) fromPort.write(byte);
  SimulatedChip fromLines;
  // The extra state is the idle one from open, which is why the replay below starts at 1.
  ASSERT_EQ(chip.states.size(), burst.size() + 1);
  for (std::size_t i = 1; i < chip.states.size(); ++i) {
    // The levels are put back into port order first, since SimulatedChip reads parallel-port
    // bytes.
    fromLines.write(portByteOf(static_cast<std::uint8_t>(chip.states[i].levels)));
    // Time stamps may be equal but must not go backwards, or the chip would see the clock edges in
    // another order.
    ASSERT_GE(chip.states[i].at, chip.states[i - 1].at);
  }
  // Values alone could hide a register that was written twice or not at all, so the write counts
  // are compared too.
  for (int address = 0; address < SimulatedChip::kAddressCount; ++address) {
    EXPECT_EQ(fromLines.registerValue(address), fromPort.registerValue(address)) << "register " << address;
    EXPECT_EQ(fromLines.registerWrites(address), fromPort.registerWrites(address)) << "register " << address;
  }
  EXPECT_EQ(fromLines.registerValue(2), 0x199999999999u);
  EXPECT_EQ(fromLines.bursts(), 1);
}

// The second release succeeds without reaching the chip again. A write after it fails and leaves
// no new state, so lines that may now belong to another program are not touched.
TEST_F(GpioPortTest, ReleaseGivesTheLinesBackOnce) {
  GpioPort gpio = port();
  ASSERT_TRUE(gpio.open().ok());
  EXPECT_TRUE(gpio.release().ok());
  EXPECT_EQ(chip.releases, 1);
  EXPECT_TRUE(chip.requestedOffsets.empty());
  EXPECT_TRUE(gpio.release().ok());
  EXPECT_EQ(chip.releases, 1);
  EXPECT_FALSE(gpio.write(0).ok());
  EXPECT_EQ(chip.states.size(), 1u);
}

// The inner scope ends the port's life without a call to release, so the destructor has to give
// the lines back.
TEST_F(GpioPortTest, DestructionReleasesTheLines) {
  {
    GpioPort gpio = port();
    ASSERT_TRUE(gpio.open().ok());
  }
  EXPECT_EQ(chip.releases, 1);
}

TEST_F(GpioPortTest, FailedSetValuesIsAFailedWrite) {
  GpioPort gpio = port();
  ASSERT_TRUE(gpio.open().ok());
  // Set after open, so that only the write meets the error.
  chip.setError = EIO;
  const PortOutcome outcome = gpio.write(kSclkBit);
  EXPECT_EQ(outcome.reason(), "GPIO_V2_LINE_SET_VALUES failed (Input/output error)");
}

// How each refusal reads; nothing is requested or driven, and no descriptor stays open.
struct RefusalCase {
  const char* name;
  // May prepare the emulated chip, the lines to ask for, or files in the temporary directory.
  std::function<void(EmulatedGpioChip&, GpioLines&, const std::filesystem::path&)> arrange;
  // DIR stands for the temporary directory, whose path is known only at run time.
  std::string reason;
};

class GpioRefusalTest : public GpioPortTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(GpioRefusalTest, RefusesBeforeAnyLineIsDriven) {
  // Declared before the port so that the directory is removed after the port is gone.
  test::TempDir dir;
  GetParam().arrange(chip, lines, dir.path());
  // Must follow arrange, because the port is built from the lines as they are at this point.
  GpioPort gpio = port();
  const PortOutcome outcome = gpio.open();
  EXPECT_FALSE(outcome.ok());
  std::string expected = GetParam().reason;
  if (const auto at = expected.find("DIR"); at != std::string::npos) expected.replace(at, 3, dir.path().string());
  EXPECT_EQ(outcome.reason(), expected);
  // Cases in which the line request itself is refused expect 0 as well, so this counts granted
  // requests only.
  EXPECT_EQ(chip.requests, 0);
  EXPECT_TRUE(chip.states.empty());
  EXPECT_EQ(calls.chipDescriptorsOpen(), 0);
  EXPECT_FALSE(gpio.write(kCsBit).ok());
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, GpioRefusalTest,
    ::testing::Values(
        RefusalCase{"LineHeldByAnotherConsumer",
                    [](EmulatedGpioChip& chip, GpioLines&, const std::filesystem::path&) {
                      // The kernel only says that the request is busy. The port looks up which of
                      // its lines are held and adds their consumers to the reason.
                      chip.heldBy[22] = "spi0 CS0";
                    },
                    "GPIO_V2_GET_LINE failed (Device or resource busy): line 22 is held by \"spi0 CS0\""},
        RefusalCase{"TwoLinesHeld",
                    [](EmulatedGpioChip& chip, GpioLines&, const std::filesystem::path&) {
                      chip.heldBy[17] = "sysfs";
                      // A consumer may have no name. The line still counts as held and is
                      // described in words, not with empty quotes.
                      chip.heldBy[23] = "";
                    },
                    "GPIO_V2_GET_LINE failed (Device or resource busy): line 17 is held by \"sysfs\", "
                    "line 23 is held by a consumer without a name"},
        RefusalCase{"RegularFile",
                    [](EmulatedGpioChip&, GpioLines& lines, const std::filesystem::path& dir) {
                      std::ofstream(dir / "chip") << "not a chip";
                      lines.chip = (dir / "chip").string();
                    },
                    "DIR/chip is not a GPIO chip (Inappropriate ioctl for device)"},
        RefusalCase{"OtherCharacterDevice",
                    [](EmulatedGpioChip&, GpioLines& lines, const std::filesystem::path&) { lines.chip = "/dev/null"; },
                    "/dev/null is not a GPIO chip (Inappropriate ioctl for device)"},
        RefusalCase{"Directory",
                    [](EmulatedGpioChip&, GpioLines& lines, const std::filesystem::path& dir) {
                      // A directory cannot be opened for reading and writing, so this fails at
                      // open and never gets to the question whether it is a chip.
                      lines.chip = dir.string();
                    },
                    "open DIR failed (Is a directory)"},
        RefusalCase{"NoSuchChip",
                    [](EmulatedGpioChip&, GpioLines& lines, const std::filesystem::path&) { lines.chip = "gpiochip9"; },
                    "open /dev/gpiochip9 failed (No such file or directory)"},
        RefusalCase{"LineBeyondTheChip",
                    [](EmulatedGpioChip& chip, GpioLines&, const std::filesystem::path&) { chip.lineCount = 24; },
                    "gpiochip0 has 24 lines, no line 27"},
        RefusalCase{"RequestFails",
                    [](EmulatedGpioChip& chip, GpioLines&, const std::filesystem::path&) { chip.requestError = EIO; },
                    "GPIO_V2_GET_LINE failed (Input/output error)"},
        RefusalCase{"SameLineTwice",
                    [](EmulatedGpioChip&, GpioLines& lines, const std::filesystem::path&) {
                      // Set directly, past the parser that refuses a repeated line. The request is
                      // busy although no other consumer holds a line, so the reason ends without a
                      // holder.
                      lines.offsets = {17, 17, 22, 23};
                    },
                    "GPIO_V2_GET_LINE failed (Device or resource busy)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vextral
