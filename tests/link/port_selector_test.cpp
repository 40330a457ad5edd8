#include "link/port_selector.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/settings.h"
#include "link/chip_display.h"
#include "link/chip_programmer.h"
#include "support/fake_port_opener.h"
#include "link/serial_link.h"
#include "support/temp_dir.h"
#include "support/vcd_reader.h"

namespace vextral {
namespace {

using test::FakeHardware;
using test::FakePortOpener;
using test::TempDir;
using Choice = PortOptions::Choice;

PortOptions options(Choice choice, std::string device = "", std::string traceFile = "") {
  PortOptions result;
  result.choice = choice;
  result.device = std::move(device);
  result.traceFile = std::move(traceFile);
  return result;
}

// A machine with two parallel ports, 888 (0x378) and 632 (0x278).
class PortSelectorTest : public ::testing::Test {
 protected:
  TempDir root;
  FakeHardware hardware;
  std::string parport0 = (root.path() / "dev/parport0").string();
  std::string parport1 = (root.path() / "dev/parport1").string();

  PortSelectorTest() {
    addPort("parport0", "888\t1912\n");
    addPort("parport1", "632\t1656\n");
    hardware.workingDevices = {parport0, parport1};
  }

  void addPort(const std::string& name, const std::string& baseAddr) {
    root.write("proc/sys/dev/parport/" + name + "/base-addr", baseAddr);
  }

  PortSelector selector(PortOptions options = {}) {
    return PortSelector(std::move(options), ParportDiscovery(root.path()),
                        std::make_unique<FakePortOpener>(hardware));
  }

  static void writeSome(PortSelector& port, std::int16_t lptAddr, int count = 3) {
    for (int i = 0; i < count; ++i) port.writeData(lptAddr, static_cast<std::uint8_t>(2 * i));
  }

  bool nothingReachedHardware() const {
    return hardware.deviceOpens.empty() && hardware.directOpens.empty() && hardware.writes.empty();
  }
};

TEST_F(PortSelectorTest, AutoTakesTheReportedPortWithThatBase) {
  auto port = selector();
  writeSome(port, 632);
  EXPECT_EQ(hardware.deviceOpens, std::vector<std::string>{parport1});
  EXPECT_EQ(port.description(), parport1 + " at 632");
  ASSERT_EQ(hardware.writes.size(), 3u);
  EXPECT_EQ(hardware.writes[2], std::make_pair(parport1 + " at 632", std::uint8_t{4}));
  EXPECT_EQ(port.simulatedChip(), nullptr);
}

class UnreportedAddressTest : public PortSelectorTest, public ::testing::WithParamInterface<std::int16_t> {};

// Whatever the settings file says, no byte goes to an address that the
// system does not report as a parallel port's base.
TEST_P(UnreportedAddressTest, NeverReachesTheHardware) {
  hardware.directWorks = true;
  auto port = selector();
  writeSome(port, GetParam(), 10);
  EXPECT_TRUE(nothingReachedHardware());
  ASSERT_NE(port.simulatedChip(), nullptr);
  EXPECT_EQ(port.simulatedChip()->portWrites(), 10);
  EXPECT_EQ(port.description(), "simulated chip: no parallel port at " +
                                    std::to_string(static_cast<std::uint16_t>(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Addresses, UnreportedAddressTest,
                         ::testing::Values<std::int16_t>(0, 889, 887, 956, 1912, 633, 0x80, -1, -32768, 32767,
                                                         888 - 65536 + 1));

TEST_F(PortSelectorTest, EntriesThatReportNoPlainBaseAreNoPorts) {
  TempDir other;
  const auto add = [&other](const std::string& dir, const std::string& text) {
    other.write("proc/sys/dev/parport/" + dir + "/base-addr", text);
  };
  add("parport0", "0x378\n");
  add("parport1", "");
  add("parport2", "66424\t1912\n");  // 888 + 65536
  add("parport3", "888abc\n");
  add("default", "888\n");
  add("parportx", "888\n");
  add("parport5", "-888\n");
  other.write("proc/sys/dev/parport/parport6/irq", "7\n");
  hardware.directWorks = true;
  PortSelector port({}, ParportDiscovery(other.path()), std::make_unique<FakePortOpener>(hardware));
  writeSome(port, 888);
  EXPECT_TRUE(nothingReachedHardware());
  EXPECT_EQ(port.description(), "simulated chip: no parallel port at 888");
  EXPECT_TRUE(ParportDiscovery(other.path()).ports().empty());
}

TEST_F(PortSelectorTest, NoKernelEntriesMeansTheSimulatedChip) {
  TempDir empty;
  PortSelector port({}, ParportDiscovery(empty.path()), std::make_unique<FakePortOpener>(hardware));
  writeSome(port, 888);
  EXPECT_TRUE(nothingReachedHardware());
  EXPECT_NE(port.simulatedChip(), nullptr);
}

TEST_F(PortSelectorTest, NegativeAddressMatchesByItsSixteenBitPattern) {
  addPort("parport2", "32768\n");
  const std::string parport2 = (root.path() / "dev/parport2").string();
  hardware.workingDevices.insert(parport2);
  auto port = selector();
  writeSome(port, -32768);
  EXPECT_EQ(hardware.deviceOpens, std::vector<std::string>{parport2});
  EXPECT_EQ(port.description(), parport2 + " at 32768");
}

TEST_F(PortSelectorTest, PortThatCannotBeOpenedFallsBackToTheSimulatedChipAndSaysWhy) {
  hardware.workingDevices.clear();
  hardware.directAllowed = false;
  auto port = selector();
  writeSome(port, 888);
  EXPECT_EQ(hardware.deviceOpens, std::vector<std::string>{parport0});
  EXPECT_TRUE(hardware.writes.empty());
  ASSERT_NE(port.simulatedChip(), nullptr);
  EXPECT_EQ(port.description(), "simulated chip: " + parport0 + " at 888: open failed (Permission denied)");
}

TEST_F(PortSelectorTest, DirectIoIsTriedOnlyForTheReportedBase) {
  hardware.workingDevices.clear();
  hardware.directWorks = true;
  auto port = selector();
  writeSome(port, 888);
  EXPECT_EQ(hardware.directOpens, std::vector<std::uint16_t>{888});
  EXPECT_EQ(port.description(), "parport0 at 888, direct I/O");
  EXPECT_EQ(hardware.writes.size(), 3u);
}

TEST_F(PortSelectorTest, BothWaysFailingAreBothReported) {
  hardware.workingDevices.clear();
  auto port = selector();
  port.prepare(888);
  EXPECT_EQ(port.description(), "simulated chip: " + parport0 +
                                    " at 888: open failed (Permission denied); parport0 at 888, direct I/O: "
                                    "ioperm failed (Operation not permitted)");
}

TEST_F(PortSelectorTest, ANewAddressIsChosenForFromTheNextWrite) {
  auto port = selector();
  writeSome(port, 888);
  writeSome(port, 889, 2);
  EXPECT_EQ(hardware.released, std::vector<std::string>{parport0 + " at 888"});
  EXPECT_EQ(hardware.writes.size(), 3u);
  ASSERT_NE(port.simulatedChip(), nullptr);
  EXPECT_EQ(port.simulatedChip()->portWrites(), 2);
  writeSome(port, 632, 1);
  EXPECT_EQ(hardware.deviceOpens, (std::vector<std::string>{parport0, parport1}));
  EXPECT_EQ(hardware.writes.back().first, parport1 + " at 632");
  EXPECT_EQ(port.simulatedChip(), nullptr);
}

TEST_F(PortSelectorTest, TheSameAddressKeepsThePortOpen) {
  auto port = selector();
  port.prepare(888);
  writeSome(port, 888, 20);
  port.prepare(888);
  EXPECT_EQ(hardware.deviceOpens.size(), 1u);
  EXPECT_TRUE(hardware.released.empty());
}

TEST_F(PortSelectorTest, PrepareShowsTheChoiceBeforeAnyWrite) {
  auto port = selector();
  std::vector<std::string> shown;
  port.onDescriptionChange([&shown](const std::string& text) { shown.push_back(text); });
  EXPECT_EQ(port.description(), "");
  port.prepare(889);
  port.prepare(889);
  writeSome(port, 889);
  EXPECT_EQ(shown, std::vector<std::string>{"simulated chip: no parallel port at 889"});
  EXPECT_TRUE(hardware.writes.empty());
  port.prepare(888);
  EXPECT_EQ(shown.back(), parport0 + " at 888");
  EXPECT_EQ(shown.size(), 2u);
}

TEST_F(PortSelectorTest, AFailingWriteIsShownOnce) {
  auto port = selector();
  std::vector<std::string> shown;
  port.onDescriptionChange([&shown](const std::string& text) { shown.push_back(text); });
  writeSome(port, 888);
  hardware.writesFail = true;
  writeSome(port, 888);
  EXPECT_EQ(shown, (std::vector<std::string>{parport0 + " at 888",
                                             parport0 + " at 888: PPWDATA failed (Input/output error)"}));
  EXPECT_EQ(port.description(), shown.back());
}

TEST_F(PortSelectorTest, SimChoiceNeverTouchesTheHardware) {
  hardware.directWorks = true;
  auto port = selector(options(Choice::simulated));
  writeSome(port, 888);
  writeSome(port, 632);
  EXPECT_TRUE(nothingReachedHardware());
  ASSERT_NE(port.simulatedChip(), nullptr);
  EXPECT_EQ(port.simulatedChip()->portWrites(), 6);
  EXPECT_EQ(port.description(), "simulated chip (--port=sim)");
}

TEST_F(PortSelectorTest, DeviceChoiceIsUsedAsItIsWhateverTheAddress) {
  hardware.workingDevices.insert("/dev/parport7");
  hardware.directWorks = true;
  auto port = selector(options(Choice::device, "/dev/parport7"));
  writeSome(port, 888);
  writeSome(port, 1234);
  EXPECT_EQ(hardware.deviceOpens, std::vector<std::string>{"/dev/parport7"});
  EXPECT_TRUE(hardware.directOpens.empty());
  EXPECT_EQ(hardware.writes.size(), 6u);
  EXPECT_EQ(port.description(), "/dev/parport7");
}

TEST_F(PortSelectorTest, DeviceThatCannotBeOpenedIsReportedAndNothingIsSent) {
  hardware.directWorks = true;
  auto port = selector(options(Choice::device, "/dev/parport7"));
  writeSome(port, 888);
  EXPECT_EQ(port.description(), "/dev/parport7: open failed (Permission denied)");
  EXPECT_EQ(port.simulatedChip(), nullptr) << "the operator asked for this device, not a simulation";
  EXPECT_TRUE(hardware.writes.empty());
  EXPECT_TRUE(hardware.directOpens.empty());
}

struct DeviceFailure {
  const char* name;
  bool regularFile;
  const char* expected;
};

class SystemDeviceTest : public ::testing::TestWithParam<DeviceFailure> {};

// The real ppdev back end on things that are not parallel ports.
TEST_P(SystemDeviceTest, ReportsWhichStepFailed) {
  TempDir dir;
  const std::string device = dir.file("parport0");
  if (GetParam().regularFile) dir.write("parport0", "");
  PortSelector port(options(Choice::device, device));
  port.prepare(888);
  EXPECT_EQ(port.description(), device + ": " + GetParam().expected);
  port.writeData(888, 2);
  EXPECT_EQ(port.description(), device + ": " + GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, SystemDeviceTest,
    ::testing::Values(DeviceFailure{"Missing", false, "open failed (No such file or directory)"},
                      DeviceFailure{"NotADevice", true, "PPEXCL failed (Inappropriate ioctl for device)"}),
    [](const auto& info) { return std::string(info.param.name); });

class NoDisplay final : public ChipDisplay {
 public:
  void showBurstStart(double) override {}
  void showReceiverFrequencies(double, double) override {}
  void showEffectiveAtt(float) override {}
  void showAttMax() override {}
  void showOutputStage(std::int16_t) override {}
};

TEST_F(PortSelectorTest, TraceOfABurstDecodesToTheSameRegisters) {
  const std::string trace = root.file("burst.vcd");
  auto port = selector(options(Choice::simulated, "", trace));
  Settings settings{.f = 1, .fi = 9, .fref = 3, .att = 6, .lptAddr = 888};
  SerialLink link(port, settings);
  NoDisplay display;
  ChipProgrammer programmer(link, settings, display);
  programmer.updateChip();

  // Read while the trace is still open: the end of the burst flushed it.
  const auto file = test::readVcd(trace);
  ASSERT_EQ(file.steps.size(), 557u);
  SimulatedChip replayed;
  for (std::uint8_t byte : file.portBytes()) replayed.write(byte);
  const SimulatedChip& chip = *port.simulatedChip();
  for (int address : {2, 5, 7, 8, 9}) {
    EXPECT_EQ(replayed.registerValue(address), chip.registerValue(address)) << "register " << address;
  }
  EXPECT_EQ(chip.registerValue(2), 0x555555555555u);
  EXPECT_EQ(chip.registerValue(9), 2052u);
}

TEST_F(PortSelectorTest, TraceKeepsCountingAcrossAPortChange) {
  const std::string trace = root.file("run.vcd");
  {
    auto port = selector(options(Choice::automatic, "", trace));
    writeSome(port, 888, 3);
    writeSome(port, 889, 2);
  }
  const auto file = test::readVcd(trace);
  const auto writes = file.writes();
  ASSERT_EQ(writes.size(), 5u);
  EXPECT_EQ(writes.back().time, 5);
  EXPECT_EQ(file.portBytes(), (std::vector<std::uint8_t>{0, 2, 4, 0, 2}));
}

TEST_F(PortSelectorTest, TraceFileThatCannotBeCreatedIsNamed) {
  const std::string trace = root.file("missing/run.vcd");
  try {
    auto port = selector(options(Choice::automatic, "", trace));
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(trace), std::string::npos) << error.what();
  }
}

TEST_F(PortSelectorTest, TraceThatCannotBeWrittenIsShown) {
  auto port = selector(options(Choice::automatic, "", "/dev/full"));
  port.prepare(889);
  EXPECT_EQ(port.description(), "simulated chip: no parallel port at 889; trace /dev/full: write failed");
}

TEST_F(PortSelectorTest, DiscoveryListsThePortsWithTheirDevices) {
  const auto ports = ParportDiscovery(root.path()).ports();
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0].name, "parport0");
  EXPECT_EQ(ports[0].base, 888);
  EXPECT_EQ(ports[0].device, root.path() / "dev/parport0");
  EXPECT_EQ(ports[1].base, 632);
  EXPECT_FALSE(ParportDiscovery(root.path()).find(1912).has_value());
}

}  // namespace
}  // namespace vextral
