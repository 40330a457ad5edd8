#include "link/ftdi_port.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "link/line_bits.h"
#include "link/simulated_chip.h"
#include "support/ftdi_stand_in.h"
#include "support/line_bytes.h"

namespace vextral {
namespace {

using test::FtdiStandIn;
using test::StandInAdapter;

class FtdiPortTest : public ::testing::Test {
 protected:
  // Resetting on both sides keeps arranged adapters and failures out of the next test. A port
  // local to a test body is already destroyed when TearDown runs, so its closing calls still reach
  // the state the test set up.
  void SetUp() override { test::resetFtdiStandIn(); }
  void TearDown() override { test::resetFtdiStandIn(); }

  FtdiStandIn& bus = test::ftdiStandIn();

  // The registers the bytes that reached the pins decode to, against those
  // of the same bytes on the parallel port.
  static void expectSameRegisters(const std::vector<unsigned char>& pins, const std::vector<std::uint8_t>& portBytes) {
    // The pins carry the wires in other bit positions than the parallel port, so raw bytes cannot
    // be compared. portByteOf puts the levels back into port order, and two simulated chips then
    // have to agree on values, write counts and finished bursts.
    SimulatedChip fromPins;
    for (unsigned char levels : pins) fromPins.write(portByteOf(levels));
    SimulatedChip fromPort;
    for (std::uint8_t byte : portBytes) fromPort.write(byte);
    for (int address = 0; address < SimulatedChip::kAddressCount; ++address) {
      EXPECT_EQ(fromPins.registerValue(address), fromPort.registerValue(address)) << "register " << address;
      EXPECT_EQ(fromPins.registerWrites(address), fromPort.registerWrites(address)) << "register " << address;
    }
    EXPECT_EQ(fromPins.bursts(), fromPort.bursts());
  }
};

TEST_F(FtdiPortTest, OpensInSynchronousBitBangOnTheLowFourBusBits) {
  FtdiPort port{FtdiAdapter{}};
  ASSERT_TRUE(port.open().ok());

  ASSERT_EQ(bus.modes.size(), 1u);
  EXPECT_EQ(bus.modes[0].mask, 0x0F);  // bits 4 to 7 stay inputs
  EXPECT_EQ(bus.modes[0].mode, BITMODE_SYNCBB);
  // libftdi scales the rate only once bit-bang is on.
  const auto at = [this](const char* call) { return std::find(bus.calls.begin(), bus.calls.end(), call) - bus.calls.begin(); };
  EXPECT_LT(at("ftdi_set_bitmode"), at("ftdi_set_baudrate"));
  ASSERT_EQ(bus.baudRates.size(), 1u);
  // The pin clock is 16 times the chip's baud rate, which libftdi sets to 4
  // times the rate asked for: no byte may come sooner than 10 us after the last.
  EXPECT_GE(1e6 / (16.0 * 4.0 * bus.baudRates[0]), 10.0 * 1.03);
  EXPECT_EQ(bus.latencies, std::vector<int>{1});
  // The wires rest as between bursts: chip select high, the rest low.
  ASSERT_EQ(bus.buffers.size(), 1u);
  // Bus bit 0 is chip select.
  EXPECT_EQ(bus.buffers[0].bytes, std::vector<unsigned char>{0x01});
  EXPECT_FALSE(port.detachedSerialDriver());
  EXPECT_TRUE(bus.detachedFrom.empty());
}

TEST_F(FtdiPortTest, BurstGoesOutAsOneWriteWhenItEnds) {
  // Unlike the default FT232R, this type takes the whole burst in one buffer, so one more write is
  // expected after the idle byte.
  bus.adapters[0].type = TYPE_232H;
  const std::vector<std::uint8_t> burst = test::levelControlBurst();
  FtdiPort port{FtdiAdapter{}};
  ASSERT_TRUE(port.open().ok());
  for (std::uint8_t byte : burst) ASSERT_TRUE(port.write(byte).ok());
  EXPECT_EQ(bus.buffers.size(), 1u) << "sent before the burst ended";

  ASSERT_TRUE(port.flush().ok());
  ASSERT_EQ(bus.buffers.size(), 2u);
  ASSERT_EQ(bus.buffers[1].bytes.size(), burst.size());
  expectSameRegisters(bus.buffers[1].bytes, burst);
  // All read back, nothing left waiting.
  EXPECT_TRUE(bus.readBack.empty());
  // With nothing gathered, flush succeeds without a USB write.
  EXPECT_TRUE(port.flush().ok());
  EXPECT_EQ(bus.buffers.size(), 2u);
}

// A chip with a small buffer towards the host stops once the pins it read
// back fill it: the burst goes in pieces that it holds, each read back.
TEST_F(FtdiPortTest, BurstLongerThanTheReadBackBufferGoesInPieces) {
  const std::vector<std::uint8_t> burst = test::levelControlBurst();
  FtdiPort port{FtdiAdapter{}};  // an FT232R: 128 bytes
  ASSERT_TRUE(port.open().ok());
  for (std::uint8_t byte : burst) ASSERT_TRUE(port.write(byte).ok());
  ASSERT_TRUE(port.flush().ok());

  // One buffer is the idle byte from open, so more than two means that the burst itself was split.
  ASSERT_GT(bus.buffers.size(), 2u);
  for (const FtdiStandIn::Buffer& buffer : bus.buffers) EXPECT_LE(buffer.bytes.size(), 128u);
  // Joined again, the pieces must give the burst without a lost or repeated byte, wherever the
  // cuts fell.
  std::vector<unsigned char> pins = bus.sent();
  pins.erase(pins.begin());  // the wires at rest
  ASSERT_EQ(pins.size(), burst.size());
  expectSameRegisters(pins, burst);
}

TEST_F(FtdiPortTest, FindsTheAdapterAskedFor) {
  bus.adapters = {StandInAdapter{.product = 0x6014, .serial = "FIRST", .type = TYPE_232H},
                  StandInAdapter{.product = 0x6014, .serial = "SECOND", .type = TYPE_232H},
                  StandInAdapter{.product = 0x6001, .serial = "THIRD"}};
  struct Case {
    FtdiAdapter asked;
    std::string found;
  };
  // An index counts only among the adapters with the ids asked for: index 1 of 0403:6014 is
  // SECOND, although THIRD is also on the bus. With no wish given, the order of product ids
  // decides, not the order on the bus.
  for (const Case& c : {Case{FtdiAdapter{}, "THIRD"},  // the FT232R's product id comes first
                        Case{FtdiAdapter{.serial = "SECOND"}, "SECOND"},
                        Case{FtdiAdapter{.vendor = 0x0403, .product = 0x6014, .index = 1}, "SECOND"},
                        Case{FtdiAdapter{.vendor = 0x0403, .product = 0x6014}, "FIRST"}}) {
    FtdiPort port{c.asked};
    ASSERT_TRUE(port.open().ok()) << c.asked.label();
    // Checked before the next line dereferences it.
    ASSERT_NE(bus.opened, nullptr);
    EXPECT_EQ(bus.opened->serial, c.found) << c.asked.label();
    // The adapter is given up before the next case opens its own on the same bus.
    ASSERT_TRUE(port.release().ok());
  }
}

TEST_F(FtdiPortTest, SerialDriverHoldingTheAdapterIsDetached) {
  bus.adapters[0].serialDriverBound = true;
  FtdiPort port{FtdiAdapter{}};
  ASSERT_TRUE(port.open().ok());
  EXPECT_TRUE(port.detachedSerialDriver());
  EXPECT_EQ(bus.detachedFrom, std::vector<std::string>{"A1B2C3"});
}

// The inner scope makes the destructor run before the checks. Two calls to release and the
// destructor must together close the adapter once, and a write after release has to fail.
TEST_F(FtdiPortTest, ReleaseEndsBitBangAndGivesTheAdapterUp) {
  {
    FtdiPort port{FtdiAdapter{}};
    ASSERT_TRUE(port.open().ok());
    ASSERT_TRUE(port.write(kSclkBit).ok());
    ASSERT_TRUE(port.release().ok());
    EXPECT_TRUE(port.release().ok());
    EXPECT_FALSE(port.write(0).ok());
  }
  // A byte still gathered goes out before the mode is reset.
  EXPECT_EQ(bus.sent(), (std::vector<unsigned char>{0x01, 0x04}));
  ASSERT_EQ(bus.modes.size(), 2u);
  EXPECT_EQ(bus.modes[1].mode, BITMODE_RESET);
  EXPECT_EQ(bus.opened, nullptr);
  EXPECT_EQ(bus.contextsAlive, 0);
  EXPECT_EQ(std::count(bus.calls.begin(), bus.calls.end(), "ftdi_usb_close"), 1);
}

TEST_F(FtdiPortTest, DestructionGivesTheAdapterUp) {
  {
    FtdiPort port{FtdiAdapter{}};
    ASSERT_TRUE(port.open().ok());
  }
  EXPECT_EQ(bus.modes.back().mode, BITMODE_RESET);
  EXPECT_EQ(bus.contextsAlive, 0);
}

// How each refusal reads; nothing but the idle levels may have reached the
// pins, and the adapter is given up again.
struct RefusalCase {
  const char* name;
  // Runs before the port is built, so it may change the bus or the adapter to be asked for.
  std::function<void(FtdiStandIn&, FtdiAdapter&)> arrange;
  std::string reason;
};

class FtdiRefusalTest : public FtdiPortTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(FtdiRefusalTest, RefusesWithTheReason) {
  FtdiAdapter asked;
  GetParam().arrange(bus, asked);
  FtdiPort port{asked};
  EXPECT_EQ(port.open().reason(), GetParam().reason);
  // Not even the idle byte is sent: in these cases open fails before its first write to the pins.
  EXPECT_TRUE(bus.buffers.empty());
  EXPECT_EQ(bus.contextsAlive, 0);
  EXPECT_EQ(bus.opened, nullptr);
  // A refusal that comes before any mode is set leaves the list empty. Otherwise the last mode
  // must be a reset, or the pins would stay driven.
  if (!bus.modes.empty()) {
    EXPECT_EQ(bus.modes.back().mode, BITMODE_RESET);
  }
  EXPECT_FALSE(port.write(kCsBit).ok());
}

// The first cases fail at finding or opening the adapter and read as absent, no permission or
// busy. The later ones let one setup call fail and name that call, with libftdi's own error text
// in parentheses.
INSTANTIATE_TEST_SUITE_P(
    Refusals, FtdiRefusalTest,
    ::testing::Values(
        RefusalCase{"NoAdapter", [](FtdiStandIn& bus, FtdiAdapter&) { bus.adapters.clear(); },
                    "absent: no FTDI adapter found"},
        RefusalCase{"NoAdapterWithTheSerial", [](FtdiStandIn&, FtdiAdapter& asked) { asked.serial = "ZZZ"; },
                    "absent: no FTDI adapter with serial number ZZZ"},
        RefusalCase{"NoSuchIndex",
                    [](FtdiStandIn&, FtdiAdapter& asked) { asked = {.vendor = 0x0403, .product = 0x6001, .index = 1}; },
                    "absent: no such adapter"},
        RefusalCase{"NoUsb", [](FtdiStandIn& bus, FtdiAdapter&) { bus.usbAvailable = false; },
                    "no USB access (ftdi_new failed)"},
        RefusalCase{"NoPermission", [](FtdiStandIn& bus, FtdiAdapter&) { bus.adapters[0].permitted = false; },
                    "no permission to use the adapter (usb_open() failed); a udev rule gives it"},
        RefusalCase{"HeldByAnotherProgram",
                    [](FtdiStandIn& bus, FtdiAdapter&) { bus.adapters[0].heldByAnotherProgram = true; },
                    "busy: another program holds the adapter (unable to claim usb device. Make sure the default "
                    "FTDI driver is not in use)"},
        RefusalCase{"BitBangRefused",
                    [](FtdiStandIn& bus, FtdiAdapter&) { bus.failures["ftdi_set_bitmode"] = -1; },
                    "ftdi_set_bitmode failed (unable to configure bitbang mode. Perhaps not a BM/2232C type chip?)"},
        RefusalCase{"RateRefused", [](FtdiStandIn& bus, FtdiAdapter&) { bus.failures["ftdi_set_baudrate"] = -2; },
                    "ftdi_set_baudrate failed (Setting new baudrate failed)"},
        RefusalCase{"LatencyRefused",
                    [](FtdiStandIn& bus, FtdiAdapter&) { bus.failures["ftdi_set_latency_timer"] = -2; },
                    "ftdi_set_latency_timer failed (unable to set latency timer)"},
        RefusalCase{"FlushRefused", [](FtdiStandIn& bus, FtdiAdapter&) { bus.failures["ftdi_tcioflush"] = -1; },
                    "ftdi_tcioflush failed (FTDI purge of RX buffer failed)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A burst that did not go out whole is a failed write.
struct BurstFailure {
  const char* name;
  std::function<void(FtdiStandIn&)> arrange;
  std::string reason;
};

class FtdiBurstFailureTest : public FtdiPortTest, public ::testing::WithParamInterface<BurstFailure> {};

// The failure is arranged after open, whose own idle write would otherwise hit it. Gathering the
// bytes still succeeds, so the caller learns of a lost burst only from flush.
TEST_P(FtdiBurstFailureTest, IsAFailedWrite) {
  FtdiPort port{FtdiAdapter{}};
  ASSERT_TRUE(port.open().ok());
  GetParam().arrange(bus);
  for (std::uint8_t byte : test::bitBytes(0xA5, 8)) ASSERT_TRUE(port.write(byte).ok());
  EXPECT_EQ(port.flush().reason(), GetParam().reason);
}

// Pins that come back late are dropped, so that the next burst counts its own.
TEST_F(FtdiPortTest, ReadBackAfterAShortOneCountsOnlyItsOwnBytes) {
  // Eight bits are 24 bytes, of which 21 come back in the first round. If the three late ones
  // stayed queued, the next read of 24 would take them as its own and leave three of its own
  // behind, and every later count would be off as well.
  FtdiPort port{FtdiAdapter{}};
  ASSERT_TRUE(port.open().ok());
  bus.readBackShortBy = 3;
  for (std::uint8_t byte : test::bitBytes(0xA5, 8)) ASSERT_TRUE(port.write(byte).ok());
  ASSERT_FALSE(port.flush().ok());
  bus.readBackShortBy = 0;
  bus.readBack.insert(bus.readBack.end(), {0xFF, 0xFF, 0xFF});  // that burst's pins, late
  for (std::uint8_t byte : test::bitBytes(0x5A, 8)) ASSERT_TRUE(port.write(byte).ok());
  EXPECT_TRUE(port.flush().ok());
  // The receive side is purged once, for the failed read-back; the flush in open is a different
  // call, ftdi_tcioflush.
  EXPECT_EQ(std::count(bus.calls.begin(), bus.calls.end(), "ftdi_tciflush"), 1);
  EXPECT_TRUE(bus.readBack.empty()) << "the burst's own pins were left behind";
}

// The eight bits sent are 24 bytes, so a read-back short by 3 reports 21 of 24. An adapter that
// disappears shows up as a failed write, before any read-back is tried.
INSTANTIATE_TEST_SUITE_P(
    Failures, FtdiBurstFailureTest,
    ::testing::Values(
        BurstFailure{"WriteFails", [](FtdiStandIn& bus) { bus.failures["ftdi_write_data"] = -1; },
                     "ftdi_write_data failed (usb bulk write failed)"},
        BurstFailure{"ReadBackFails", [](FtdiStandIn& bus) { bus.failures["ftdi_read_data"] = -1; },
                     "ftdi_read_data failed (usb bulk read failed)"},
        BurstFailure{"ShortReadBack", [](FtdiStandIn& bus) { bus.readBackShortBy = 3; },
                     "short read-back (21 of 24 bytes)"},
        BurstFailure{"AdapterGone", [](FtdiStandIn& bus) { bus.opened = nullptr; },
                     "ftdi_write_data failed (USB device unavailable)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vextral
