/*
 * Drives the simulated chip with raw port bytes and reads back what it stored. The chip samples
 * the data line on rising clock edges while it is selected and not in reset, takes 8 bits as an
 * instruction, then as many data bits as the addressed register is wide, and then expects the next
 * instruction. Many tests therefore end with a write to another register: if the chip had counted
 * one bit too many or too few, that write would land wrongly.
 */
#include "link/simulated_chip.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/line_bytes.h"

namespace vextral {
namespace {

using test::bitBytes;

// Line values to add to the bytes: chip select is active low, so 2 deselects the chip, and 4 holds
// the I/O reset high.
constexpr std::uint8_t kDeselected = 2;
constexpr std::uint8_t kReset = 4;

class SimulatedChipTest : public ::testing::Test {
 protected:
  SimulatedChip chip;

  void send(const std::vector<std::uint8_t>& bytes) {
    for (std::uint8_t byte : bytes) chip.write(byte);
  }
  void resetPulse() { send({kReset, 0}); }
  // Sends no reset and no chip select of its own. The width must match the register, or the chip
  // is left in the middle of a transfer.
  void writeRegister(int address, std::uint64_t value, int bits) {
    send(bitBytes(address, 8));
    send(bitBytes(value, bits));
  }
};

struct RegisterCase {
  int address;
  int bytes;
};

class RegisterMapTest : public SimulatedChipTest, public ::testing::WithParamInterface<RegisterCase> {};

// A register is followed at once by the next instruction, so a wrong width
// would shift everything after it.
TEST_P(RegisterMapTest, TakesExactlyTheRegisterWidth) {
  const int bits = 8 * GetParam().bytes;
  // Keeps the low bits of the pattern, 0x18 for a one-byte register. The widest register has 48
  // bits, so the shift stays below 64.
  const std::uint64_t pattern = 0xA5C3'96E1'7B2D'4F18 & ((std::uint64_t{1} << bits) - 1);
  // The follower must differ from the register under test, or its write would replace the pattern
  // and raise the count to 2.
  const int next = GetParam().address == 10 ? 11 : 10;
  const int nextBits = 8 * SimulatedChip::registerBytes(next);
  send({0});
  resetPulse();
  writeRegister(GetParam().address, pattern, bits);
  writeRegister(next, 0x5A, nextBits);

  EXPECT_EQ(SimulatedChip::registerBytes(GetParam().address), GetParam().bytes);
  EXPECT_EQ(chip.registerValue(GetParam().address), pattern);
  EXPECT_EQ(chip.registerWrites(GetParam().address), 1);
  EXPECT_EQ(chip.registerValue(next), 0x5Au);
}

INSTANTIATE_TEST_SUITE_P(Ad9854, RegisterMapTest,
                         ::testing::Values(RegisterCase{0, 2}, RegisterCase{1, 2}, RegisterCase{2, 6},
                                           RegisterCase{3, 6}, RegisterCase{4, 6}, RegisterCase{5, 4},
                                           RegisterCase{6, 3}, RegisterCase{7, 4}, RegisterCase{8, 2},
                                           RegisterCase{9, 2}, RegisterCase{10, 1}, RegisterCase{11, 2}),
    [](const auto& info) { return "Register" + std::to_string(info.param.address); });

TEST_F(SimulatedChipTest, InstructionBitsSixToFourDoNotMatter) {
  writeRegister(0x70 | 8, 0x0123, 16);
  EXPECT_EQ(chip.registerValue(8), 0x0123u);
}

TEST_F(SimulatedChipTest, AddressWithoutARegisterIsFollowedByAnInstruction) {
  // Address 12 has no register and so takes no data bits; the very next 8 bits are already an
  // instruction.
  send(bitBytes(0x0C, 8));
  writeRegister(9, 0x0ABC, 16);
  EXPECT_EQ(chip.registerValue(9), 0x0ABCu);
  EXPECT_EQ(chip.registerValue(0x0C), 0u);
  EXPECT_EQ(chip.registerWrites(0x0C), 0);
}

TEST_F(SimulatedChipTest, ReadInstructionLeavesTheRegister) {
  writeRegister(7, 0x00200161, 32);
  // Bit 7 marks a read. Its 32 data clocks are still counted off, which keeps the write to
  // register 8 in step, but nothing is stored.
  writeRegister(0x80 | 7, 0, 32);
  writeRegister(8, 0x0FFF, 16);
  EXPECT_EQ(chip.registerValue(7), 0x00200161u);
  EXPECT_EQ(chip.registerWrites(7), 1);
  EXPECT_EQ(chip.registerValue(8), 0x0FFFu);
}

TEST_F(SimulatedChipTest, ClocksWhileDeselectedAreIgnoredAndTheTransferResumes) {
  send(bitBytes(9, 8));
  send(bitBytes(0x12, 8));
  // Eight clocked ones while deselected must leave the half-filled register alone; after selection
  // returns, 0x34 completes 0x1234.
  send(bitBytes(0xFF, 8, kDeselected));
  send({0});
  send(bitBytes(0x34, 8));
  EXPECT_EQ(chip.registerValue(9), 0x1234u);
}

TEST_F(SimulatedChipTest, IoResetAbandonsAPartialTransfer) {
  send(bitBytes(2, 8));
  // Only 10 of the 48 bits of register 2 arrive. Without the reset, the 40 bits that follow would
  // supply the missing 38 and complete the write.
  send(bitBytes(0x3FF, 10));
  resetPulse();
  writeRegister(5, 0x00400000, 32);
  EXPECT_EQ(chip.registerWrites(2), 0);
  EXPECT_EQ(chip.registerValue(5), 0x00400000u);
}

TEST_F(SimulatedChipTest, ClockEdgesDuringResetAreIgnored) {
  send(bitBytes(0xFF, 8, kReset));
  send({0});
  writeRegister(10, 0x81, 8);
  EXPECT_EQ(chip.registerValue(10), 0x81u);
}

TEST_F(SimulatedChipTest, SamplesOnlyRisingEdges) {
  // The clock held high over several writes, with the data changing, is one edge.
  send({0, 8, 8 | 16, 8, 0});
  // The single edge above gave a 0 as the first bit, and these seven ones make the instruction
  // 0x7F: a write to address 15, which has no register.
  send(bitBytes(0x7F, 7));
  writeRegister(10, 0x42, 8);
  EXPECT_EQ(chip.registerValue(10), 0x42u);
  EXPECT_EQ(chip.registerWrites(0x0F), 0);
}

TEST_F(SimulatedChipTest, CountsWritesAndChipSelectFrames) {
  // Chip select is low in two separate stretches, one of two writes and one of a single write,
  // hence two bursts; repeating a level starts none.
  send({kDeselected, 0, 0, kDeselected, kDeselected, 0, kDeselected});
  EXPECT_EQ(chip.portWrites(), 7);
  EXPECT_EQ(chip.bursts(), 2);
}

TEST_F(SimulatedChipTest, AddressesOutsideTheMapHaveNoRegister) {
  EXPECT_EQ(SimulatedChip::registerBytes(-1), 0);
  EXPECT_EQ(SimulatedChip::registerBytes(16), 0);
  EXPECT_EQ(chip.registerValue(99), 0u);
  EXPECT_EQ(chip.registerWrites(-5), 0);
}

}  // namespace
}  // namespace vextral
