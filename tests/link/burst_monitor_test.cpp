/*
 * Feeds hand-made port bytes through a BurstMonitor into a RecordingPort and checks both what
 * comes out at the port and what the monitor reports. The fixture's send sets the address, writes
 * the bytes and ends the burst, and ending it is what delivers a BurstReport to the collected
 * list. One monitor lives through a whole test, so a later burst in it starts from the registers
 * that earlier ones set.
 */
#include "link/burst_monitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "support/line_bytes.h"
#include "support/recording_port.h"

namespace vextral {
namespace {

using test::appendBits;
using test::RecordingPort;

// Bits of a port byte: this one holds chip select high, kReset the reset line. A byte of 0 has
// both low.
constexpr std::uint8_t kDeselected = 2;
constexpr std::uint8_t kReset = 4;

// A burst as a fault-free program or a faulty one might send it: chip
// select low, a reset pulse, then the registers.
struct HandMadeBurst {
  std::vector<std::uint8_t> bytes{0, kReset, 0};

  // The address goes out as an 8-bit instruction, then the value in the given number of bits,
  // which has to be the register's own width: 48 for register 2, 32 for 7, 16 for 8 and 9.
  HandMadeBurst& reg(int address, std::uint64_t value, int bits) {
    appendBits(bytes, static_cast<std::uint64_t>(address), 8);
    appendBits(bytes, value, bits);
    return *this;
  }
  // A burst sent without this ends with chip select low and is reported as not completed.
  HandMadeBurst& deselect() {
    bytes.push_back(kDeselected);
    return *this;
  }
};

class BurstMonitorTest : public ::testing::Test {
 protected:
  BurstMonitorTest() {
    // Registered in the constructor body, when every member exists, since the callback appends to
    // reports, which is declared after the monitor.
    monitor.onBurstEnd([this](const BurstReport& report) { reports.push_back(report); });
  }

  void send(const HandMadeBurst& burst) {
    monitor.setAddress(888);
    for (std::uint8_t byte : burst.bytes) monitor.write(byte);
    monitor.endBurst();
  }

  // Declared before the monitor, which is constructed with it and forwards to it.
  RecordingPort port;
  BurstMonitor monitor{port};
  std::vector<BurstReport> reports;
};

TEST_F(BurstMonitorTest, PassesEveryByteAndEveryBurstEndOnUnchanged) {
  const HandMadeBurst burst = HandMadeBurst().reg(7, 0x00200161, 32).deselect();
  send(burst);
  EXPECT_EQ(port.bytes, burst.bytes);
  // One recorded address per byte, each the 888 that send set once for the burst.
  EXPECT_EQ(port.addresses, std::vector<std::int16_t>(burst.bytes.size(), 888));
  EXPECT_EQ(port.endedBursts, 1);
}

// Whatever the program meant, the report says what the bytes put in the
// chip, down to the multipliers' top bits, which the chip ignores.
TEST_F(BurstMonitorTest, ReportsTheRegistersAsTheBytesSetThem) {
  send(HandMadeBurst()
           .reg(5, 0x00400000, 32)
           .reg(7, 0x00200161, 32)
           .reg(2, 0x123456789ABC, 48)
           .reg(8, 0x0FFF, 16)
           .reg(9, 0x1FEA, 16)
           .deselect());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].tuningWord, 0x123456789ABCu);
  EXPECT_EQ(reports[0].controlWord, 0x00200161u);
  EXPECT_EQ(reports[0].oskI, 0x0FFF);
  // Only the low 12 bits count: 0x1FEA is reported as 0x0FEA.
  EXPECT_EQ(reports[0].oskQ, 0x0FEA);
  EXPECT_TRUE(reports[0].completed);
}

TEST_F(BurstMonitorTest, EachReportCountsTheWritesOfItsOwnBurstAndKeepsWhatEarlierOnesSet) {
  const HandMadeBurst level = HandMadeBurst().reg(7, 0x00200161, 32).reg(2, 0x800000000000, 48).reg(9, 409, 16).deselect();
  const HandMadeBurst sinc = HandMadeBurst().reg(7, 0x00200101, 32).reg(2, 0x199999999999, 48).deselect();
  send(level);
  send(sinc);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].portWrites, static_cast<long long>(level.bytes.size()));
  EXPECT_EQ(reports[1].portWrites, static_cast<long long>(sinc.bytes.size()));
  EXPECT_EQ(reports[1].controlWord, 0x00200101u);
  EXPECT_EQ(reports[1].tuningWord, 0x199999999999u);
  // The second burst has its own reset pulse and never addresses register 9, yet the 409 from the
  // first stays.
  EXPECT_EQ(reports[1].oskQ, 409) << "a register the burst left alone keeps its value";
}

TEST_F(BurstMonitorTest, ABurstCutOffWithChipSelectLowIsReportedAsNotCompleted) {
  send(HandMadeBurst().reg(7, 0x00200161, 32).reg(2, 0x800000000000, 48).deselect());
  HandMadeBurst cut;
  // None of register 2's 48 value bits follow, so its old word must stay.
  appendBits(cut.bytes, 2, 8);  // the instruction, then the fault
  send(cut);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_TRUE(reports[0].completed);
  EXPECT_FALSE(reports[1].completed);
  EXPECT_EQ(reports[1].tuningWord, 0x800000000000u) << "the chip still holds the last whole word";
}

TEST_F(BurstMonitorTest, TimesTheBurstFromItsFirstWriteAndStampsItsEnd) {
  // The end stamp is checked on the system clock, the duration on the steady one.
  const auto before = std::chrono::system_clock::now();
  monitor.write(0);
  const auto firstWritten = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  monitor.write(kDeselected);
  const auto lastWritten = std::chrono::steady_clock::now();
  monitor.endBurst();
  const auto after = std::chrono::system_clock::now();
  ASSERT_EQ(reports.size(), 1u);
  // A lower bound only, as the sleep may overrun. The first reading is taken after the first write
  // returns, so the interval lies inside the burst.
  EXPECT_GE(reports[0].duration, lastWritten - firstWritten);
  EXPECT_GE(reports[0].endedAt, before);
  EXPECT_LE(reports[0].endedAt, after);

  // Still reported, with count and duration back at zero rather than carried over from the burst
  // before.
  monitor.endBurst();  // a burst that wrote nothing
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].portWrites, 0);
  EXPECT_EQ(reports[1].duration, std::chrono::nanoseconds(0));
}

}  // namespace
}  // namespace vextral
