#pragma once

#include <cstdint>
#include <optional>

namespace vextral {

class DataPort;
struct Settings;

// The four port lines, each 0 or its line's bit value (link/line_bits.h).
struct LineState {
  std::int16_t cs = 0;       // chip select, active low
  std::int16_t ioReset = 0;  // I/O reset, active high
  std::int16_t sclk = 0;     // serial clock
  std::int16_t sdio = 0;     // serial data
};

// Busy-waits a number of counting passes fixed by t (t × 39100, at least
// one); returns the passes made. The counter is single precision, as the
// pass count is defined by its comparisons, so limits beyond 2^24 are out of
// its reach; the link only ever asks for t = 0.001, 39 passes.
int spinDelay(float t);

// Turns the four data lines into the chip's serial interface. Every write is
// preceded by the counting delay and by at least kMinWriteIntervalNs on the
// monotonic clock, because the level-shifting boards are often slow. The
// interval is counted from the start of portWrite, so it also lies between
// any two writes and a burst of n writes lasts at least n intervals.
class SerialLink {
 public:
  static constexpr long kMinWriteIntervalNs = 10'000;

  SerialLink(DataPort& port, const Settings& settings);

  // The lines as the last write left them.
  const LineState& lines() const { return lines_; }

  // All four lines as given, in one write.
  void drive(const LineState& lines);
  // Chip select low (the chip listens) or high again, in one write each.
  void selectChip();
  void deselectChip();
  // I/O reset high for one write, then low again.
  void ioResetPulse();
  // Clock out bitCount bits of value, MSB first, three writes per bit. The
  // data line is high only for a digit of exactly 1, which decides what an
  // out-of-range value sends; value is left holding the remainder. A digit
  // (or remainder) that leaves its integer range raises "Overflow".
  void shiftOut(std::int16_t bitCount, std::int32_t& value);
  // The same for a double; the fraction is never sent and stays in value.
  void shiftOutWide(std::int16_t bitCount, double& value);
  // The burst is over (or abandoned); must not throw.
  void endBurst();

 private:
  // The delay, then the four lines as one byte to the port; a new lptAddr
  // is told to the port first, so that it takes effect at this write.
  void portWrite();
  // One bit: the digit decides the data line, then data set-up, rising and
  // falling clock edge.
  void clockBit(std::int16_t digit);

  DataPort& port_;
  const Settings& settings_;
  LineState lines_;
  std::optional<std::int16_t> addressTold_;
};

}  // namespace vextral
