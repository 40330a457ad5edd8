#pragma once

#include <cstdint>

namespace vextral {

class DataPort;
struct Settings;

// The four port lines, each 0 or its line's bit value.
struct LineState {
  std::int16_t cs = 0;       // chip select, active low: 2 (D1)
  std::int16_t ioReset = 0;  // I/O reset, active high: 4 (D2)
  std::int16_t sclk = 0;     // serial clock: 8 (D3)
  std::int16_t sdio = 0;     // serial data: 16 (D4)
};

// Busy-waits a number of counting passes fixed by t; returns the passes made.
int spinDelay(float t);

// Turns the four data lines into the chip's serial interface. Every write is
// preceded by the counting delay and by at least kMinWriteInterval since the
// previous write, because the level-shifting boards are often slow.
class SerialLink {
 public:
  static constexpr long kMinWriteIntervalNs = 10'000;

  SerialLink(DataPort& port, const Settings& settings);

  LineState lines;

  void portWrite();
  void ioResetPulse();
  void shiftOut(std::int16_t bitCount, std::int32_t& value);
  void shiftOutWide(std::int16_t bitCount, double& value);
  void endBurst();

 private:
  DataPort& port_;
  const Settings& settings_;
  long long lastWriteNs_ = 0;
};

}  // namespace vextral
