/*
 * Writes the waveform as it happens: the constructor lays down the header and starting levels,
 * then each record adds a time stamp and the wires that changed. lines_ and writeWire_ hold the
 * levels last written, against which the next byte is compared. Stream errors after creation do
 * not throw but stay in failure_.
 */
#include "link/vcd_trace.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "link/line_bits.h"

namespace vextral {

namespace {

struct Wire {
  char id;
  const char* name;
  std::uint8_t bit;
};

constexpr std::array<Wire, 4> kLineWires = {{
    {'c', "cs", kCsBit},
    {'r', "ioReset", kIoResetBit},
    {'k', "sclk", kSclkBit},
    {'d', "sdio", kSdioBit},
}};
constexpr char kWriteId = 'w';

}  // namespace

VcdTrace::VcdTrace(const std::string& path, TraceTime time)
    : path_(path), out_(path, std::ios::binary | std::ios::trunc), timeKind_(time) {
  if (!out_) {
    throw std::runtime_error("cannot create trace file " + path + " (" + std::strerror(errno) + ")");
  }
  out_ << "$version vextral $end\n"
       << "$timescale 1 us $end\n"
       << "$scope module vextral $end\n";
  for (const Wire& wire : kLineWires) out_ << "$var wire 1 " << wire.id << ' ' << wire.name << " $end\n";
  out_ << "$var wire 1 " << kWriteId << " write $end\n"
       << "$upscope $end\n"
       << "$enddefinitions $end\n"
       << "#0\n";
  for (const Wire& wire : kLineWires) out_ << '0' << wire.id << '\n';
  out_ << '0' << kWriteId << '\n';
  flush();
}

VcdTrace::~VcdTrace() { close(); }

// The closing time stamp gives the last write a duration, without which
// viewers drop it.
void VcdTrace::close() {
  // The destructor calls this again after an explicit close, and the final stamp must be written
  // only once.
  if (closed_) return;
  closed_ = true;
  out_ << '#' << time_ + 1 << '\n';
  flush();
}

long long VcdTrace::nextTime() {
  if (timeKind_ == TraceTime::writeCount) return time_ + 1;
  const auto now = std::chrono::steady_clock::now();
  // Stamps start at 1, so time_ is 0 only before the first write.
  if (time_ == 0) firstWrite_ = now;
  const long long elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - firstWrite_).count();
  // After stamp 5, a write 3 microseconds into the run gets max(6, 4) = 6; one at 20 microseconds
  // gets 21.
  return std::max(time_ + 1, 1 + elapsed);
}

void VcdTrace::record(std::uint8_t byte) {
  if (closed_) return;
  time_ = nextTime();
  out_ << '#' << time_ << '\n';
  for (const Wire& wire : kLineWires) {
    // The exclusive or leaves a bit set only where the line differs from the previous byte.
    if (((byte ^ lines_) & wire.bit) != 0) out_ << ((byte & wire.bit) != 0 ? '1' : '0') << wire.id << '\n';
  }
  writeWire_ = !writeWire_;
  out_ << (writeWire_ ? '1' : '0') << kWriteId << '\n';
  lines_ = byte;
  checkStream();
}

void VcdTrace::flush() {
  out_.flush();
  checkStream();
}

void VcdTrace::checkStream() {
  // The first failure is kept, so later calls do not replace the text.
  if (!out_ && failure_.empty()) failure_ = "trace " + path_ + ": write failed";
}

}  // namespace vextral
