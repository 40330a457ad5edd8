/*
 * Decodes port bytes back into register contents. The write method compares each byte with the one
 * before to find clock edges and frame ends; clockIn gathers the bits in shift_ and alternates
 * between an instruction and its register's data. An I/O reset drops whatever was partly received.
 */
#include "link/simulated_chip.h"

#include "link/line_bits.h"

namespace vextral {

namespace {

// The serial register map: phase adjust 1 and 2, tuning words 1 and 2, delta
// frequency, update clock, ramp rate clock, control, OSK I and Q multipliers,
// OSK ramp rate, QDAC.
constexpr std::array<int, SimulatedChip::kAddressCount> kRegisterBytes = {
    2, 2, 6, 6, 6, 4, 3, 4, 2, 2, 1, 2, 0, 0, 0, 0};

}  // namespace

int SimulatedChip::registerBytes(int serialAddress) {
  return serialAddress >= 0 && serialAddress < kAddressCount ? kRegisterBytes[serialAddress] : 0;
}

PortOutcome SimulatedChip::write(std::uint8_t byte) {
  ++portWrites_;
  const bool selected = (byte & kCsBit) == 0;
  // An edge needs the previous byte, so repeating a byte with the clock high shifts nothing in.
  const bool risingClock = (byte & kSclkBit) != 0 && (lastByte_ & kSclkBit) == 0;
  if ((byte & kIoResetBit) != 0) {
    resetSerialPort();
  } else if (selected && risingClock) {
    clockIn((byte & kSdioBit) != 0);
  }
  // Counted only on the change from low to high; lastByte_ starts deselected, so an initial
  // deselect is no burst.
  if (!selected && (lastByte_ & kCsBit) == 0) ++bursts_;
  lastByte_ = byte;
  return PortOutcome::done();
}

std::uint64_t SimulatedChip::registerValue(int serialAddress) const {
  // The width test also keeps an out-of-range address from indexing the array.
  return registerBytes(serialAddress) > 0 ? registers_[serialAddress] : 0;
}

long long SimulatedChip::registerWrites(int serialAddress) const {
  return registerBytes(serialAddress) > 0 ? registerWrites_[serialAddress] : 0;
}

void SimulatedChip::resetSerialPort() {
  expectingInstruction_ = true;
  bitsIn_ = 0;
  shift_ = 0;
}

void SimulatedChip::clockIn(bool bit) {
  shift_ = (shift_ << 1) | (bit ? 1u : 0u);
  ++bitsIn_;
  if (expectingInstruction_) {
    if (bitsIn_ < 8) return;
    // 0x02 is a write to address 2, whose next 48 bits are data; 0x82 reads the same register.
    reading_ = (shift_ & 0x80) != 0;
    address_ = static_cast<int>(shift_ & 0x0F);
    // An address of width 0, such as 12, has no data phase, so the next eight bits are another
    // instruction.
    expectingInstruction_ = registerBytes(address_) == 0;
  } else {
    if (bitsIn_ < 8 * registerBytes(address_)) return;
    // A read makes the chip drive its output; nothing changes inside.
    if (!reading_) {
      registers_[address_] = shift_;
      ++registerWrites_[address_];
    }
    expectingInstruction_ = true;
  }
  bitsIn_ = 0;
  shift_ = 0;
}

namespace {

class SimulatedRoute final : public PortRoute {
 public:
  void choose(std::uint16_t, PortChooser& chooser) override {
    chooser.simulate(PortEvent::Kind::chosen, "simulated chip (--port=sim)");
  }
};

}  // namespace

std::unique_ptr<PortRoute> simulatedRoute(const std::string&) { return std::make_unique<SimulatedRoute>(); }

}  // namespace vextral
