/*
 * Turns numbers into paced port bytes. The public methods change fields of lines_, and portWrite
 * waits, then sends all four as one byte, so a line keeps its level until a method changes it. The
 * shifting methods peel digits off a value from the top weight down and hand each to clockBit.
 */
#include "link/serial_link.h"

#include <chrono>
#include <cmath>

#include "common/checked_math.h"
#include "common/program_error.h"
#include "common/settings.h"
#include "link/data_port.h"
#include "link/line_bits.h"

namespace vextral {

namespace {

constexpr float kPortDelay = 0.001f;

std::int32_t toInt32(double whole) {
  if (!(whole >= -2147483648.0 && whole <= 2147483647.0)) throw ProgramError("Overflow");
  return static_cast<std::int32_t>(whole);
}

}  // namespace

int spinDelay(float t) {
  // For t = 0.001 the limit is about 39.1; the counter starts at 1 and reaches 40 in pass 39,
  // which ends the loop.
  const float limit = static_cast<float>(static_cast<double>(t) * 39100.0);
  // volatile keeps every pass: the loop is the delay.
  volatile float counter = 1.0f;
  int passes = 0;
  do {
    counter = counter + 1.0f;
    ++passes;
  } while (counter <= limit);
  return passes;
}

SerialLink::SerialLink(DataPort& port, const Settings& settings)
    : port_(port), settings_(settings) {}

void SerialLink::portWrite() {
  using Clock = std::chrono::steady_clock;
  const auto earliest = Clock::now() + std::chrono::nanoseconds(kMinWriteIntervalNs);
  spinDelay(kPortDelay);
  while (Clock::now() < earliest) {
  }
  // addressTold_ starts empty, so the first write tells the port its address even if that is 0.
  if (addressTold_ != settings_.lptAddr) {
    addressTold_ = settings_.lptAddr;
    port_.setAddress(settings_.lptAddr);
  }
  const auto byte = static_cast<std::uint8_t>((lines_.sdio | lines_.sclk | lines_.cs | lines_.ioReset) & 0xFF);
  port_.write(byte);
}

void SerialLink::drive(const LineState& lines) {
  lines_ = lines;
  portWrite();
}

void SerialLink::selectChip() {
  lines_.cs = 0;
  portWrite();
}

void SerialLink::deselectChip() {
  lines_.cs = kCsBit;
  portWrite();
}

void SerialLink::ioResetPulse() {
  lines_.ioReset = kIoResetBit;
  portWrite();
  lines_.ioReset = 0;
  portWrite();
}

void SerialLink::clockBit(std::int16_t digit) {
  // Data changes while the clock is still low from the previous bit, so it is settled before the
  // rising edge.
  lines_.sdio = digit == 1 ? kSdioBit : 0;
  portWrite();
  lines_.sclk = kSclkBit;
  portWrite();
  lines_.sclk = 0;
  portWrite();
}

void SerialLink::shiftOut(std::int16_t bitCount, std::int32_t& value) {
  for (int i = bitCount - 1; i >= 0; --i) {
    const double weight = checkedResult(std::ldexp(1.0, i));
    // With three bits, 5 gives digits 1, 0, 1. An out-of-range 9 gives 2, 0, 1 and sends 001; -1
    // gives -1, 1, 1 and sends 011.
    const std::int16_t digit = floorToInt16(static_cast<double>(value) / weight);
    value = toInt32(static_cast<double>(value) - digit * weight);
    clockBit(digit);
  }
}

void SerialLink::shiftOutWide(std::int16_t bitCount, double& value) {
  for (int i = bitCount - 1; i >= 0; --i) {
    const double weight = checkedResult(std::ldexp(1.0, i));
    const std::int16_t digit = floorToInt16(value / weight);
    value = value - digit * weight;
    clockBit(digit);
  }
}

void SerialLink::endBurst() { port_.endBurst(); }

}  // namespace vextral
