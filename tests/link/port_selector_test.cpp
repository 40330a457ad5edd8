/*
 * Checks how a LinkPort picks the way its bytes go (a ppdev device, direct I/O, the simulated chip
 * or a device the operator names) and what it tells about that choice. The fixture builds a small
 * system tree in a temporary directory for ParportDiscovery to read, and a FakeHardware that the
 * fake opener works on and that records opens, writes, flushes and releases. A test arranges tree
 * and hardware first, then sets an address, writes, and compares the record with the port's
 * description and events. Some tests run SystemPortOpener on real files and nodes instead, and the
 * trace tests read the written VCD file back.
 */
#include "link/link_port.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/settings.h"
#include "link/chip_programmer.h"
#include "link/port_lock.h"
#include "support/case_name.h"
#include "support/fake_port_opener.h"
#include "support/recording_burst_observer.h"
#include "link/serial_link.h"
#include "support/temp_dir.h"
#include "support/vcd_reader.h"

namespace vextral {
namespace {

using test::FakeHardware;
using test::FakePortOpener;
using test::TempDir;
using Kind = PortEvent::Kind;

const PortChoice kAuto{"auto", ""};
const PortChoice kSim{"sim", ""};
PortChoice ppdev(std::string path) { return PortChoice{"ppdev", std::move(path)}; }

// Trace time defaults to counting writes, so the times the trace tests expect are exact numbers
// that do not depend on how fast the test runs.
PortOptions options(PortChoice choice, std::string traceFile = "", TraceTime traceTime = TraceTime::writeCount) {
  PortOptions result;
  result.choice = std::move(choice);
  result.traceFile = std::move(traceFile);
  result.traceTime = traceTime;
  return result;
}

// A PC with two PC-style parallel ports, 888 (0x378) and 632 (0x278), and
// the ppdev driver loaded.
class PortSelectorTest : public ::testing::Test {
 protected:
  // Has to stay ahead of the two paths below: members are initialised in order of declaration, and
  // both are made from root.path().
  TempDir root;
  // Shared with the opener of each port built here. Tests flip its switches while a port is open
  // and read its records after the port is gone, so it has to outlive the ports.
  FakeHardware hardware;
  std::string parport0 = (root.path() / "dev/parport0").string();
  std::string parport1 = (root.path() / "dev/parport1").string();
  // Filled only through listened(); a port from selector() has no listener and leaves it empty.
  std::vector<PortEvent> events;

  // The first number of an entry is the base, the second (888 + 1024 = 1912) must never match an
  // address. No node is made under dev/, so the driver's line in proc/devices is the only sign of
  // ppdev until a test adds another.
  PortSelectorTest() {
    addPort("parport0", "888\t1912\n");
    addPort("parport1", "632\t1656\n");
    loadPpdev();
    hardware.workingDevices = {parport0, parport1};
  }

  // With empty modes no modes file is written at all, which is a different case from a file
  // without content.
  void addPort(const std::string& name, const std::string& baseAddr, const std::string& modes = "PCSPP,TRISTATE,EPP\n") {
    root.write("proc/sys/dev/parport/" + name + "/base-addr", baseAddr);
    if (!modes.empty()) root.write("proc/sys/dev/parport/" + name + "/modes", modes);
  }
  void loadPpdev() { root.write("proc/devices", "Character devices:\n  1 mem\n 99 ppdev\n\nBlock devices:\n  8 sd\n"); }
  // The ppdev line stays but moves under the block devices, where it must not count as the driver.
  // A search for the bare name would still find it.
  void unloadPpdev() { root.write("proc/devices", "Character devices:\n  1 mem\n\nBlock devices:\n 99 ppdev\n"); }
  // A plain file is enough here: with the fake opener only the presence of the node matters, not
  // its type.
  void addDeviceNode(const std::string& name) { root.write("dev/" + name, ""); }

  LinkPort selector(PortOptions options = {}) {
    return LinkPort(std::move(options), ParportDiscovery(root.path()), std::make_unique<FakePortOpener>(hardware));
  }
  // The listener is set before the port gets an address, so the event of the very first choice is
  // recorded too. It captures the fixture, which lives longer than a port held by a test body.
  std::unique_ptr<LinkPort> listened(PortOptions options = {}) {
    auto port = std::make_unique<LinkPort>(std::move(options), ParportDiscovery(root.path()),
                                           std::make_unique<FakePortOpener>(hardware));
    port->onEvent([this](const PortEvent& event) { events.push_back(event); });
    return port;
  }

  // Writes 0, 2, 4 and so on, so the default three writes end with 4. From the 129th write on the
  // value wraps (2 * 128 = 256 becomes 0). The address is set on each call, so calling again with
  // the same one also checks that this changes nothing.
  static void writeSome(LinkPort& port, std::int16_t lptAddr, int count = 3) {
    port.setAddress(lptAddr);
    for (int i = 0; i < count; ++i) port.write(static_cast<std::uint8_t>(2 * i));
  }

  // Leaves deviceOpens out on purpose: an open that was tried and refused is allowed in several
  // tests, which check that list themselves. What counts here is that no direct I/O was opened and
  // no byte written.
  bool nothingReachedHardware() const {
    return hardware.directOpens.empty() && hardware.writes.empty();
  }
  std::vector<Kind> kinds() const {
    std::vector<Kind> out;
    for (const auto& event : events) out.push_back(event.kind);
    return out;
  }
};

// Only the matching device is opened; parport0 is reported as well but stays untouched. The last
// of the three bytes is 2 * 2 = 4.
TEST_F(PortSelectorTest, AutoTakesTheReportedPortWithThatBase) {
  auto port = selector();
  writeSome(port, 632);
  EXPECT_EQ(hardware.deviceOpens, std::vector<std::string>{parport1});
  EXPECT_EQ(port.description(), parport1 + " at 632");
  ASSERT_EQ(hardware.writes.size(), 3u);
  EXPECT_EQ(hardware.writes[2], std::make_pair(parport1, std::uint8_t{4}));
  EXPECT_EQ(port.simulatedChip(), nullptr);
}

class UnreportedAddressTest : public PortSelectorTest, public ::testing::WithParamInterface<std::int16_t> {};

// Whatever the settings file says, no byte goes to an address that the
// system does not report as a parallel port's base.
TEST_P(UnreportedAddressTest, NeverReachesTheHardware) {
  // Direct I/O would succeed if it were tried, so an empty record proves that it was not.
  hardware.directWorks = true;
  auto port = selector();
  writeSome(port, GetParam(), 10);
  EXPECT_TRUE(nothingReachedHardware());
  EXPECT_TRUE(hardware.deviceOpens.empty());
  ASSERT_NE(port.simulatedChip(), nullptr);
  // The bytes are not dropped: all ten land in the simulated chip.
  EXPECT_EQ(port.simulatedChip()->portWrites(), 10);
  // The line shows the address as an unsigned number, so -1 reads 65535 and -32768 reads 32768.
  EXPECT_EQ(port.description(), "simulated chip: no parallel port at " +
                                    std::to_string(static_cast<std::uint16_t>(GetParam())));
}

// Takes the neighbours of both bases, 1912 (the second number in parport0's entry) and the two
// ends of the signed range. gtest allows only letters, digits and underscores in a case name, so a
// minus sign cannot stay in it.
INSTANTIATE_TEST_SUITE_P(Addresses, UnreportedAddressTest,
                         ::testing::Values<std::int16_t>(0, 889, 887, 956, 1912, 633, 0x80, -1, -32768, 32767),
    [](const auto& info) { return "At" + test::caseName(std::to_string(info.param)); });

// Most entries would give 888 under a looser reading, and the write goes to 888 with direct I/O
// working, so accepting one of those by mistake would show up as hardware access.
TEST_F(PortSelectorTest, EntriesThatReportNoPlainBaseAreNoPorts) {
  TempDir other;
  const auto add = [&other](const std::string& dir, const std::string& text) {
    other.write("proc/sys/dev/parport/" + dir + "/base-addr", text);
  };
  // 0x378 is 888, but the base has to be written as a plain decimal number.
  add("parport0", "0x378\n");
  add("parport1", "");
  // Cut to sixteen bits this would become 888, so the range has to be checked before the number is
  // narrowed.
  add("parport2", "66424\t1912\n");  // 888 + 65536
  add("parport3", "888abc\n");
  // Here the number is good and the directory name is not: a port's name is parport followed by a
  // number, which also rules out parportx below.
  add("default", "888\n");
  add("parportx", "888\n");
  add("parport5", "-888\n");
  // This entry has no base-addr file at all.
  other.write("proc/sys/dev/parport/parport6/irq", "7\n");
  hardware.directWorks = true;
  LinkPort port({}, ParportDiscovery(other.path()), std::make_unique<FakePortOpener>(hardware));
  writeSome(port, 888);
  EXPECT_TRUE(nothingReachedHardware());
  EXPECT_TRUE(hardware.deviceOpens.empty());
  EXPECT_EQ(port.description(), "simulated chip: no parallel port at 888");
  // The list itself is empty, so the entries are dropped during discovery and do not merely fail
  // to match 888.
  EXPECT_TRUE(ParportDiscovery(other.path()).ports().empty());
}

// A tree without even a proc directory must read as having no ports, not raise an error, and
// direct I/O that would work is still not tried.
TEST_F(PortSelectorTest, NoKernelEntriesMeansTheSimulatedChip) {
  TempDir empty;
  hardware.directWorks = true;
  LinkPort port({}, ParportDiscovery(empty.path()), std::make_unique<FakePortOpener>(hardware));
  writeSome(port, 888);
  EXPECT_TRUE(nothingReachedHardware());
  EXPECT_NE(port.simulatedChip(), nullptr);
}

// The address is a signed sixteen-bit value while bases are unsigned, so a base from 32768 up
// arrives as a negative number: -32768 has the same bits as 32768 (0x8000).
TEST_F(PortSelectorTest, NegativeAddressMatchesByItsSixteenBitPattern) {
  addPort("parport2", "32768\n");
  const std::string parport2 = (root.path() / "dev/parport2").string();
  hardware.workingDevices.insert(parport2);
  auto port = selector();
  writeSome(port, -32768);
  EXPECT_EQ(hardware.deviceOpens, std::vector<std::string>{parport2});
  EXPECT_EQ(port.description(), parport2 + " at 32768");
}

// The reason serves twice: the fake hardware refuses with it, and the port line must end with it
// word for word.
struct Refusal {
  const char* name;
  const char* reason;
};

class RefusingPpdevTest : public PortSelectorTest, public ::testing::WithParamInterface<Refusal> {};

// A ppdev that is there but refuses (no access, the port busy under lp, the
// claim failing) is never bypassed, not even by root with direct I/O.
TEST_P(RefusingPpdevTest, IsNotBypassedAndSaysWhy) {
  // With no working device each open is refused with the reason set below, while direct I/O stays
  // available as the tempting way round.
  hardware.workingDevices.clear();
  hardware.deviceRefusal = GetParam().reason;
  hardware.directWorks = true;
  auto port = listened();
  writeSome(*port, 888);
  // One attempt for three writes: a refusal is remembered for the address and not retried with
  // each byte.
  EXPECT_EQ(hardware.deviceOpens, std::vector<std::string>{parport0});
  EXPECT_TRUE(nothingReachedHardware());
  ASSERT_NE(port->simulatedChip(), nullptr);
  EXPECT_EQ(port->simulatedChip()->portWrites(), 3);
  const std::string line = "simulated chip: " + parport0 + " at 888 refused: " + GetParam().reason;
  EXPECT_EQ(port->description(), line);
  // The refusal is the only event; no chosen event comes with it, although the simulated chip
  // takes over.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, Kind::refused);
  EXPECT_EQ(events[0].portLine, line);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusingPpdevTest,
    ::testing::Values(Refusal{"NoAccess", "open failed (Permission denied)"},
                      Refusal{"BusyUnderLp", "PPCLAIM failed (No such device or address): in use by another driver, such as lp"},
                      Refusal{"ExclusiveFails", "PPEXCL failed (Invalid argument)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The two signs are independent: driver is the line in proc/devices, node is the file
// dev/parport0.
struct PpdevPresence {
  const char* name;
  bool driver;
  bool node;
};

class PpdevPresenceTest : public PortSelectorTest, public ::testing::WithParamInterface<PpdevPresence> {};

// Direct I/O is for a system without ppdev altogether: any sign of it (the
// driver, or a device node) and the port goes through ppdev or not at all.
TEST_P(PpdevPresenceTest, DirectIoOnlyWithoutAnyPpdev) {
  const PpdevPresence presence = GetParam();
  // The fixture's constructor has already loaded the driver, so a case without it has to take it
  // away, whereas the node has to be added.
  if (!presence.driver) unloadPpdev();
  if (presence.node) addDeviceNode("parport0");
  // Makes the ppdev way fail wherever it is taken, so the two ways can be told apart by what was
  // opened.
  hardware.workingDevices.clear();
  hardware.deviceRefusal = "open failed (No such device or address)";
  hardware.directWorks = true;
  auto port = selector();
  writeSome(port, 888);
  if (presence.driver || presence.node) {
    EXPECT_EQ(hardware.deviceOpens, std::vector<std::string>{parport0});
    EXPECT_TRUE(nothingReachedHardware());
    EXPECT_EQ(port.description(), "simulated chip: " + parport0 + " at 888 refused: open failed (No such device or address)");
  } else {
    EXPECT_TRUE(hardware.deviceOpens.empty());
    // Direct I/O is opened with the base number, not with a device path.
    EXPECT_EQ(hardware.directOpens, std::vector<std::uint16_t>{888});
    EXPECT_EQ(hardware.writes.size(), 3u);
    EXPECT_EQ(port.description(), "parport0 at 888, direct I/O");
  }
}

INSTANTIATE_TEST_SUITE_P(Systems, PpdevPresenceTest,
                         ::testing::Values(PpdevPresence{"DriverAndNode", true, true},
                                           PpdevPresence{"DriverOnly", true, false},
                                           PpdevPresence{"NodeOnly", false, true},
                                           PpdevPresence{"Neither", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A row gives what the system looks like and the end of the port line expected from it.
struct DirectRefusal {
  const char* name;
  const char* modes;
  bool allowed;  // a root process
  const char* line;
};

class DirectRefusalTest : public PortSelectorTest, public ::testing::WithParamInterface<DirectRefusal> {};

TEST_P(DirectRefusalTest, FallsBackToTheSimulatedChipAndSaysWhy) {
  unloadPpdev();
  // A tree of its own with a single entry and neither proc/devices nor a device node. With no sign
  // of ppdev, direct I/O is the way that gets considered.
  TempDir other;
  other.write("proc/sys/dev/parport/parport0/base-addr", "888\n");
  // An empty text stands for a system that reports no modes, so the file is left out.
  if (*GetParam().modes != '\0') other.write("proc/sys/dev/parport/parport0/modes", GetParam().modes);
  hardware.directAllowed = GetParam().allowed;
  LinkPort port({}, ParportDiscovery(other.path()), std::make_unique<FakePortOpener>(hardware));
  writeSome(port, 888);
  EXPECT_TRUE(hardware.writes.empty());
  ASSERT_NE(port.simulatedChip(), nullptr);
  EXPECT_EQ(port.description(), std::string("simulated chip: no ppdev; parport0 at 888, direct I/O refused: ") +
                                    GetParam().line);
}

// In the last three rows the process is allowed, so the port's modes alone decide. Modes are
// compared as whole names between commas: PCSPPX does not count as PCSPP.
INSTANTIATE_TEST_SUITE_P(
    Refusals, DirectRefusalTest,
    ::testing::Values(DirectRefusal{"NotRoot", "PCSPP\n", false, "needs root"},
                      DirectRefusal{"IopermFails", "PCSPP,TRISTATE\n", true, "ioperm failed (Operation not permitted)"},
                      DirectRefusal{"NoModes", "", true, "not a PC-style port"},
                      DirectRefusal{"NotPcStyle", "TRISTATE,COMPAT,EPP\n", true, "not a PC-style port"},
                      DirectRefusal{"OnlyANameLikeIt", "PCSPPX,COMPAT\n", true, "not a PC-style port"}),
    [](const auto& info) { return std::string(info.param.name); });

// The parameter tells whether the ppdev driver is loaded; the outcome has to be the same either
// way.
class BaseZeroTest : public PortSelectorTest, public ::testing::WithParamInterface<bool> {};

// USB adapters report their ports at base 0. An address of 0 (an empty line
// typed for the port) must reach neither I/O address 0 nor such a port.
TEST_P(BaseZeroTest, GoesToTheSimulatedChipAndNamesTheDevice) {
  addPort("parport2", "0\n");
  const std::string parport2 = (root.path() / "dev/parport2").string();
  if (!GetParam()) unloadPpdev();
  // Both ways would work if they were taken, the device as well as direct I/O, so the empty
  // records below prove that neither was tried.
  hardware.workingDevices.insert(parport2);
  hardware.directWorks = true;
  auto port = selector();
  writeSome(port, 0);
  EXPECT_TRUE(nothingReachedHardware());
  EXPECT_TRUE(hardware.deviceOpens.empty());
  ASSERT_NE(port.simulatedChip(), nullptr);
  // The line names the device path, because asking for it explicitly is the way to use a port that
  // no address can select.
  EXPECT_EQ(port.description(), "simulated chip: parport2 has no I/O base; --port=" + parport2 + " drives it");
}

INSTANTIATE_TEST_SUITE_P(Ppdev, BaseZeroTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Loaded" : "Absent"); });

// Goes from a device to the simulated chip and on to the other device. The first device is
// released when the address changes, the chip counts only the two writes made at 889, and it is
// gone once a real port is chosen again.
TEST_F(PortSelectorTest, ANewAddressIsChosenForFromTheNextWrite) {
  auto port = selector();
  writeSome(port, 888);
  writeSome(port, 889, 2);
  EXPECT_EQ(hardware.released, std::vector<std::string>{parport0});
  EXPECT_EQ(hardware.writes.size(), 3u);
  ASSERT_NE(port.simulatedChip(), nullptr);
  EXPECT_EQ(port.simulatedChip()->portWrites(), 2);
  writeSome(port, 632, 1);
  // Two opens for three addresses, since 889 opened no device.
  EXPECT_EQ(hardware.deviceOpens, (std::vector<std::string>{parport0, parport1}));
  EXPECT_EQ(hardware.writes.back().first, parport1);
  EXPECT_EQ(port.simulatedChip(), nullptr);
}

// The address is set three times around twenty writes. If each call opened the port anew, the
// release in between could disturb a chip in the middle of its programming.
TEST_F(PortSelectorTest, TheSameAddressKeepsThePortOpen) {
  auto port = selector();
  port.setAddress(888);
  writeSome(port, 888, 20);
  port.setAddress(888);
  EXPECT_EQ(hardware.deviceOpens.size(), 1u);
  EXPECT_TRUE(hardware.released.empty());
}

TEST_F(PortSelectorTest, PrepareShowsTheChoiceBeforeAnyWrite) {
  auto port = listened();
  // Without an address nothing has been chosen yet, so there is no line to show.
  EXPECT_EQ(port->description(), "");
  port->setAddress(889);
  // Neither setting the same address again nor writing to it adds an event; the count below stays
  // at one.
  port->setAddress(889);
  writeSome(*port, 889);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, Kind::chosen);
  EXPECT_EQ(events[0].portLine, "simulated chip: no parallel port at 889");
  EXPECT_TRUE(hardware.writes.empty());
  // Setting the address alone is enough for the choice and its event, with no write after it.
  port->setAddress(888);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].kind, Kind::chosen);
  EXPECT_EQ(events[1].portLine, parport0 + " at 888");
}

TEST_F(PortSelectorTest, AFailingWriteIsReportedOnceAndStaysOnThePortLine) {
  auto port = listened();
  writeSome(*port, 888);
  hardware.writesFail = true;
  writeSome(*port, 888);
  const std::string failed = parport0 + " at 888: PPWDATA failed (Input/output error)";
  // Three writes fail but one event is raised, so a dead port does not flood the listener.
  EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::chosen, Kind::writeFailed}));
  EXPECT_EQ(events.back().text, failed);
  EXPECT_EQ(events.back().portLine, failed);
  hardware.writesFail = false;
  writeSome(*port, 888);
  EXPECT_EQ(port->description(), failed) << "after a lost byte the chip's state is unknown";
  // Bytes keep going to the port after a failure, and the fake records failed ones too: 3 good, 3
  // failed and 3 good again make 9.
  EXPECT_EQ(hardware.writes.size(), 9u);
}

// A back end that gathers a burst sends it when the link says the burst has
// ended; that it did not get through is a failed write like any other.
TEST_F(PortSelectorTest, TheEndOfABurstReachesThePortAndItsFailureIsAFailedWrite) {
  auto port = listened();
  writeSome(*port, 888);
  // Writing alone must not flush; only endBurst() does.
  EXPECT_TRUE(hardware.flushed.empty());
  port->endBurst();
  EXPECT_EQ(hardware.flushed, std::vector<std::string>{parport0});
  hardware.flushesFail = true;
  writeSome(*port, 888);
  port->endBurst();
  const std::string failed = parport0 + " at 888: ftdi_write_data failed (usb bulk write failed)";
  EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::chosen, Kind::writeFailed}));
  EXPECT_EQ(port->description(), failed);
  // The two flushes counted below are the good one and the failed one; the endBurst() after the
  // release adds none.
  port->release();
  port->endBurst();
  EXPECT_EQ(hardware.flushed.size(), 2u) << "nothing reaches a port given up";
}

// A port that will not let go is news for the operator, not for the
// terminal curses owns: it goes to the listener like every other event.
TEST_F(PortSelectorTest, AFailedReleaseGoesToTheListener) {
  hardware.releaseFails = true;
  auto port = listened();
  writeSome(*port, 888);
  // Changing the address releases parport0 implicitly, while parport1 is released by the explicit
  // call that follows.
  writeSome(*port, 632);
  port->release();
  EXPECT_EQ(hardware.released, (std::vector<std::string>{parport0, parport1}));
  // The order matters: the old port is given up, and its failure told, before the new one is
  // chosen. The failure does not keep the new port from being opened.
  EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::chosen, Kind::releaseFailed, Kind::chosen, Kind::releaseFailed}));
  EXPECT_EQ(events[1].text, parport0 + " at 888: PPRELEASE failed (No such device)");
  EXPECT_EQ(events[3].text, parport1 + " at 632: PPRELEASE failed (No such device)");
}

TEST_F(PortSelectorTest, NothingIsWrittenAfterTheRelease) {
  auto port = selector();
  writeSome(port, 888);
  port.release();
  // A second release must do nothing: the device is listed once below.
  port.release();
  writeSome(port, 888);
  // Even a new address with a working device opens nothing, because a release is final for this
  // port.
  writeSome(port, 632);
  EXPECT_EQ(hardware.writes.size(), 3u);
  EXPECT_EQ(hardware.released, std::vector<std::string>{parport0});
  EXPECT_EQ(hardware.deviceOpens.size(), 1u);
}

TEST_F(PortSelectorTest, TheDestructorReleasesThePort) {
  { auto port = selector(); writeSome(port, 632); }
  // The port's scope has ended without a call to release(), and the record survives in the
  // fixture.
  EXPECT_EQ(hardware.released, std::vector<std::string>{parport1});
}

TEST_F(PortSelectorTest, SimChoiceNeverTouchesTheHardware) {
  hardware.directWorks = true;
  auto port = selector(options(kSim));
  writeSome(port, 888);
  writeSome(port, 632);
  EXPECT_TRUE(nothingReachedHardware());
  EXPECT_TRUE(hardware.deviceOpens.empty());
  ASSERT_NE(port.simulatedChip(), nullptr);
  // The chip is kept across the change of address: 3 writes at 888 and 3 at 632 give 6.
  EXPECT_EQ(port.simulatedChip()->portWrites(), 6);
  EXPECT_EQ(port.description(), "simulated chip (--port=sim)");
}

// Neither address belongs to this device, and 1234 belongs to no port at all. Still the device is
// opened once, takes all six bytes, and its line carries no address.
TEST_F(PortSelectorTest, DeviceChoiceIsUsedAsItIsWhateverTheAddress) {
  hardware.workingDevices.insert("/dev/parport7");
  hardware.directWorks = true;
  auto port = selector(options(ppdev("/dev/parport7")));
  writeSome(port, 888);
  writeSome(port, 1234);
  EXPECT_EQ(hardware.deviceOpens, std::vector<std::string>{"/dev/parport7"});
  EXPECT_TRUE(hardware.directOpens.empty());
  EXPECT_EQ(hardware.writes.size(), 6u);
  EXPECT_EQ(port.description(), "/dev/parport7");
}

TEST_F(PortSelectorTest, DeviceThatCannotBeOpenedIsReportedAndNothingIsSent) {
  hardware.directWorks = true;
  auto port = listened(options(ppdev("/dev/parport7")));
  writeSome(*port, 888);
  EXPECT_EQ(port->description(), "/dev/parport7 refused: open failed (Permission denied)");
  EXPECT_EQ(port->simulatedChip(), nullptr) << "the operator asked for this device, not a simulation";
  EXPECT_TRUE(nothingReachedHardware());
  // The three lost writes raise no writeFailed event, since no port was ever open; the refusal has
  // already told the listener.
  EXPECT_EQ(kinds(), std::vector<Kind>{Kind::refused});
}

// GPIO lines and FTDI adapters are only ever used when asked for, whatever
// the address, and a refusal leaves the bytes with no port at all.
TEST_F(PortSelectorTest, GpioAndFtdiAreUsedOnlyAsAskedAndTheirRefusalIsNoSimulation) {
  struct Case {
    PortChoice asked;
    std::string device;  // as the fake hardware names it
    std::string label;
  };
  for (const Case& c : {Case{PortChoice{"gpio", "gpiochip0:17,27,22,23"}, "gpio:gpiochip0:17,27,22,23",
                             "gpiochip0 lines 17,27,22,23"},
                        Case{PortChoice{"ftdi", "A1B2C3"}, "ftdi:A1B2C3", "FTDI A1B2C3"},
                        Case{PortChoice{"ftdi", ""}, "ftdi:", "FTDI adapter"}}) {
    // Clears the records and switches left by the previous case.
    hardware = FakeHardware{};
    // A port that matches 888 is there and works, so a fallback to it after the refusal would show
    // up as writes.
    hardware.workingDevices = {parport0};
    auto refused = selector(options(c.asked));
    writeSome(refused, 888);
    EXPECT_EQ(refused.description(), c.label + " refused: open failed (Permission denied)");
    EXPECT_EQ(refused.simulatedChip(), nullptr);
    EXPECT_TRUE(nothingReachedHardware());

    // The hardware is not reset here, so deviceOpens still holds the refused attempt: one entry
    // from it and one from the open that works.
    hardware.workingDevices = {c.device};
    hardware.openedNote = "serial driver detached";
    auto taken = selector(options(c.asked));
    writeSome(taken, 888);
    writeSome(taken, 632);
    EXPECT_EQ(hardware.deviceOpens, (std::vector<std::string>{c.device, c.device})) << "once for each, whatever the address";
    EXPECT_EQ(taken.description(), c.label + " (serial driver detached)");
    EXPECT_EQ(hardware.writes.size(), 6u);
  }
}

// The real ppdev back end, on files that are no ppdev device: each is
// refused by what it is, and none is opened (no ioctl can reach it).
struct NotAPort {
  const char* name;
  // A function and not a ready path, because the temporary directory exists only once the test
  // runs.
  std::function<std::string(TempDir&)> make;  // the path
  const char* reason;
};

class NotAPortTest : public ::testing::TestWithParam<NotAPort> {};

TEST_P(NotAPortTest, IsRefusedBeforeItIsOpened) {
  TempDir dir;
  dir.write("proc/devices", "Character devices:\n  1 mem\n 99 ppdev\n");
  const std::string device = GetParam().make(dir);
  // Non-blocking, so that the read at the end returns -1 at once when there are no events instead
  // of hanging the test.
  const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watcher, 0);
  // Only what the test made: system devices are opened by everyone.
  const bool ours = device.rfind(dir.path().string(), 0) == 0;
  // The watch starts only after make() has run, or creating the file would itself count as a
  // change. For the missing file no watch can be set, and the check at the end is skipped.
  const bool watched = ours && inotify_add_watch(watcher, device.c_str(), IN_OPEN | IN_MODIFY | IN_ATTRIB) >= 0;
  {
    // The port lives in an inner scope so that its destructor has run too before the watch is
    // read.
    LinkPort port(options(ppdev(device)), ParportDiscovery(dir.path()),
                  std::make_unique<SystemPortOpener>(ParportDiscovery(dir.path())));
    port.setAddress(888);
    EXPECT_EQ(port.description(), device + " refused: " + GetParam().reason);
    // A write after the refusal must neither try the file again nor change the line.
    port.write(2);
    EXPECT_EQ(port.description(), device + " refused: " + GetParam().reason);
  }
  if (watched) {
    char events[4096];
    // A negative result means that no event is waiting: the file was neither opened nor changed.
    EXPECT_LT(read(watcher, events, sizeof events), 0) << device << " was opened or changed";
  }
  close(watcher);
}

INSTANTIATE_TEST_SUITE_P(
    Files, NotAPortTest,
    ::testing::Values(
        NotAPort{"Missing", [](TempDir& dir) { return dir.file("parport0"); }, "open failed (No such file or directory)"},
        NotAPort{"RegularFile",
                 [](TempDir& dir) {
                   dir.write("parport0", "");
                   return dir.file("parport0");
                 },
                 "not a ppdev device (a regular file)"},
        NotAPort{"LinkToARegularFile",
                 [](TempDir& dir) {
                   // The check looks through the link and names the type of its target.
                   dir.write("data", "");
                   std::filesystem::create_symlink(dir.file("data"), dir.file("parport0"));
                   return dir.file("parport0");
                 },
                 "not a ppdev device (a regular file)"},
        NotAPort{"Directory",
                 [](TempDir& dir) {
                   std::filesystem::create_directory(dir.file("parport0"));
                   return dir.file("parport0");
                 },
                 "not a ppdev device (a directory)"},
        NotAPort{"Fifo",
                 [](TempDir& dir) {
                   mkfifo(dir.file("parport0").c_str(), 0600);
                   return dir.file("parport0");
                 },
                 "not a ppdev device (a FIFO)"},
        NotAPort{"OtherCharacterDevice", [](TempDir&) { return std::string("/dev/null"); },
                 "not a ppdev device (character device 1:3, ppdev is 99)"},
        NotAPort{"NoPpdevDriver",
                 [](TempDir& dir) {
                   // The ppdev name is listed among the block devices only, so there is no major
                   // number to compare the character device with.
                   dir.write("proc/devices", "Character devices:\n  1 mem\n\nBlock devices:\n 99 ppdev\n");
                   return std::string("/dev/zero");
                 },
                 "not a ppdev device (the ppdev driver is not loaded)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A device node of the test's own for the memory devices' major number, which
// the fake tree gives to ppdev: a lock on it is this test's alone, whoever else
// opens the system's /dev/null meanwhile.
std::string standInDevice(const TempDir& dir, unsigned minor) {
  const std::string path = dir.file("parport0");
  // An empty result tells the caller that the node could not be made, which takes privileges; the
  // tests assert on it first. On Linux minor 3 of major 1 is the null device and minor 7 the full
  // device.
  return ::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, minor)) == 0 ? path : std::string();
}

// A character device of the driver's major number gets past the check and
// meets the ppdev requests, which /dev/null refuses.
TEST(PpdevDeviceTest, ADeviceOfThePpdevMajorIsAskedForTheClaim) {
  TempDir dir;
  // Declares major 1 to be ppdev's, so a memory device passes the check of its number.
  dir.write("proc/devices", "Character devices:\n  1 ppdev\n");
  const std::string null = standInDevice(dir, 3);
  ASSERT_FALSE(null.empty()) << "mknod needs root";
  LinkPort port(options(ppdev(null)), ParportDiscovery(dir.path()),
                std::make_unique<SystemPortOpener>(ParportDiscovery(dir.path())));
  port.setAddress(888);
  EXPECT_EQ(port.description(), null + " refused: PPEXCL failed (Inappropriate ioctl for device)");
}

// A device that another program (another Vextral) drives is refused as
// busy at once, before any ppdev request; /dev/full stands in for the port.
TEST(PpdevDeviceTest, ADeviceAnotherProgramDrivesIsRefusedAsBusyWithoutWaiting) {
  TempDir dir;
  dir.write("proc/devices", "Character devices:\n  1 ppdev\n");
  const std::string full = standInDevice(dir, 7);
  ASSERT_FALSE(full.empty()) << "mknod needs root";
  // A separate open in this same process is enough to play the other program, because the lock
  // belongs to the open descriptor and not to the process.
  const int other = open(full.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_TRUE(PortLock::takeOn(other).ok());
  LinkPort port(options(ppdev(full)), ParportDiscovery(dir.path()),
                std::make_unique<SystemPortOpener>(ParportDiscovery(dir.path())));
  port.setAddress(888);
  EXPECT_EQ(port.description(), full + " refused: busy, another program drives it");
  // Closing gives the lock up, so it has to wait until the port has been refused.
  close(other);
}

TEST(ParportDiscoveryTest, ReadsThePpdevMajorFromTheCharacterDevicesOnly) {
  TempDir dir;
  // One object serves all the cases: the file is read anew on each call, so each text written
  // later is seen.
  const ParportDiscovery discovery(dir.path());
  EXPECT_FALSE(discovery.ppdevMajor().has_value()) << "no proc/devices";
  // The name has to match whole, so ppdevx and xppdev do not count, and the major has to be a
  // number. The last text shows that the lines need not be sorted.
  const std::vector<std::pair<std::string, std::optional<unsigned>>> cases = {
      {"Character devices:\n  1 mem\n 99 ppdev\n\nBlock devices:\n  8 sd\n", 99},
      {"Character devices:\n  1 mem\n\nBlock devices:\n 99 ppdev\n", std::nullopt},
      {"Character devices:\n  1 mem\n 99 ppdevx\n 98 xppdev\n", std::nullopt},
      {"Character devices:\n  x ppdev\n", std::nullopt},
      {"Character devices:\n254 gpiochip\n180 usb\n 99 ppdev\n", 99},
  };
  for (const auto& [text, major] : cases) {
    dir.write("proc/devices", text);
    EXPECT_EQ(discovery.ppdevMajor(), major) << text;
  }
}

TEST_F(PortSelectorTest, TraceOfABurstDecodesToTheSameRegisters) {
  const std::string trace = root.file("burst.vcd");
  auto port = selector(options(kSim, trace));
  ProgramState state{.settings = {.f = 1, .fi = 9, .fref = 3, .att = 6, .lptAddr = 888}, .fstep = 0, .output = {}};
  Settings& settings = state.settings;
  SerialLink link(port, settings);
  test::RecordingBurstObserver display;
  ChipProgrammer programmer(link, state, display);
  programmer.updateChip();

  // Read while the trace is still open: the end of the burst flushed it.
  const auto file = test::readVcd(trace);
  // One opening step and one step for each of the burst's 556 writes. The closing step is not
  // there yet, as the port is still open.
  ASSERT_EQ(file.steps.size(), 557u);
  // Feeding the traced bytes to a fresh chip and comparing registers shows that the trace lost and
  // reordered nothing that matters to the chip.
  SimulatedChip replayed;
  for (std::uint8_t byte : file.portBytes()) replayed.write(byte);
  const SimulatedChip& chip = *port.simulatedChip();
  for (int address : {2, 5, 7, 8, 9}) {
    EXPECT_EQ(replayed.registerValue(address), chip.registerValue(address)) << "register " << address;
  }
  // Fixed values as well, because two chips that were never programmed would also agree with each
  // other.
  EXPECT_EQ(chip.registerValue(2), 0x555555555555u);
  EXPECT_EQ(chip.registerValue(9), 2052u);
}

TEST_F(PortSelectorTest, TraceKeepsCountingAcrossAPortChange) {
  const std::string trace = root.file("run.vcd");
  {
    auto port = selector(options(kAuto, trace));
    writeSome(port, 888, 3);
    writeSome(port, 889, 2);
  }
  const auto file = test::readVcd(trace);
  const auto writes = file.writes();
  ASSERT_EQ(writes.size(), 5u);
  // The first three bytes went to a device and the last two to the simulated chip, yet the count
  // runs on from 3 to 5 and does not restart.
  EXPECT_EQ(writes.back().time, 5);
  EXPECT_EQ(file.portBytes(), (std::vector<std::uint8_t>{0, 2, 4, 0, 2}));
}

TEST_F(PortSelectorTest, TraceFileThatCannotBeCreatedIsNamed) {
  const std::string trace = root.file("missing/run.vcd");
  try {
    auto port = selector(options(kAuto, trace));
    // Reached only if the constructor accepts a path whose directory does not exist. The error has
    // to come at once, not at the first write.
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(trace), std::string::npos) << error.what();
  }
}

TEST_F(PortSelectorTest, TraceThatCannotBeWrittenIsShown) {
  // On Linux /dev/full can be opened but refuses each write for lack of space, so creating the
  // trace succeeds and the failure shows only on writing.
  auto port = selector(options(kAuto, "/dev/full"));
  port.setAddress(889);
  EXPECT_EQ(port.description(), "simulated chip: no parallel port at 889; trace /dev/full: write failed");
}

TEST_F(PortSelectorTest, ATraceThatFailsLaterIsAnEventOfItsOwn) {
  // A file-size limit that the header fits and the run does not.
  signal(SIGXFSZ, SIG_IGN);
  // With the signal ignored, a write past the limit fails with an error; by default the signal
  // would end the whole test process.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Only the soft limit is lowered. The hard one stays, so the saved value can be put back without
  // privileges.
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string trace = root.file("big.vcd");
  auto port = listened(options(kSim, trace));
  writeSome(*port, 888, 400);
  port->endBurst();
  // A second burst runs into the same limit, which checks that the failure is told once and not
  // for each flush.
  writeSome(*port, 888, 400);
  port->endBurst();
  // The limit holds for the whole process, so it is restored before the checks and before other
  // tests write files.
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::chosen, Kind::traceFailed}));
  EXPECT_EQ(events[1].text, "trace " + trace + ": write failed");
  EXPECT_EQ(events[1].portLine, "simulated chip (--port=sim); trace " + trace + ": write failed");
  EXPECT_EQ(port->simulatedChip()->portWrites(), 800) << "the port does not depend on the trace";
}

TEST_F(PortSelectorTest, TheReleaseClosesTheTrace) {
  const std::string trace = root.file("run.vcd");
  auto port = selector(options(kSim, trace));
  writeSome(port, 888, 4);
  EXPECT_EQ(test::readVcd(trace).steps.size(), 1u) << "nothing flushed yet but the header";
  port.release();
  const auto file = test::readVcd(trace);
  // The opening step, four writes at times 1 to 4, and a closing step at 5 that changes nothing
  // but shows how long the last byte stood.
  ASSERT_EQ(file.steps.size(), 6u);
  EXPECT_EQ(file.steps.back().time, 5);
  EXPECT_TRUE(file.steps.back().changes.empty());
}

// In real time the trace shows the link's pacing: no two writes closer than
// the interval every write waits for.
TEST_F(PortSelectorTest, RealTimeStampsAreAtLeastTheWritePacingApart) {
  const std::string trace = root.file("real.vcd");
  {
    auto port = selector(options(kSim, trace, TraceTime::realTime));
    ProgramState state{.settings = {.f = 1, .fi = 9, .fref = 3, .att = 6, .lptAddr = 888}, .fstep = 0, .output = {}};
    Settings& settings = state.settings;
    SerialLink link(port, settings);
    test::RecordingBurstObserver display;
    ChipProgrammer programmer(link, state, display);
    programmer.updateChip();
    // A second burst puts the gap between two bursts under the same check as the writes within
    // one.
    programmer.updateChip();
  }
  const auto writes = test::readVcd(trace).writes();
  ASSERT_EQ(writes.size(), 2u * 556u);
  EXPECT_EQ(writes.front().time, 1);
  // Converts to the trace's microseconds, rounding down. An interval under 1000 ns would give 0
  // and make the comparison below almost meaningless, which the static_assert rules out.
  constexpr long long kPacingUs = SerialLink::kMinWriteIntervalNs / 1000;
  static_assert(kPacingUs >= 1);
  for (std::size_t i = 1; i < writes.size(); ++i) {
    ASSERT_GE(writes[i].time - writes[i - 1].time, kPacingUs) << "write " << i;
  }
}

TEST_F(PortSelectorTest, DiscoveryListsThePortsWithTheirDevices) {
  const auto ports = ParportDiscovery(root.path()).ports();
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0].name, "parport0");
  EXPECT_EQ(ports[0].base, 888);
  // The path is put together from the tree's root and the port's name; no such node exists in this
  // tree.
  EXPECT_EQ(ports[0].device, root.path() / "dev/parport0");
  EXPECT_EQ(ports[1].base, 632);
  // 1912 is the second number in parport0's entry and is not a base.
  EXPECT_FALSE(ParportDiscovery(root.path()).find(1912).has_value());
}

}  // namespace
}  // namespace vextral
