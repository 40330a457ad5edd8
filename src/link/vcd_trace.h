#pragma once

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>

namespace vextral {

// What the time stamps of a trace count.
enum class TraceTime {
  writeCount,  // the k-th write of the run is at time k: traces of one run compare equal
  realTime,    // microseconds of the monotonic clock since the first write, which is at 1
};

// A waveform of every byte written to the port, in the VCD format that
// GTKWave and sigrok read: one-bit wires cs, ioReset, sclk and sdio (1 when
// that line's bit is set) and write, which toggles at every byte so that a
// write changing no line still shows. All five wires are written at time 0,
// before the first write, since sigrok reads no $dumpvars section.
class VcdTrace {
 public:
  // Throws std::runtime_error naming the file when it cannot be created.
  explicit VcdTrace(const std::string& path, TraceTime time = TraceTime::writeCount);
  ~VcdTrace();
  VcdTrace(const VcdTrace&) = delete;
  VcdTrace& operator=(const VcdTrace&) = delete;

  // In real time a write never shares a stamp with the one before: within
  // the same microsecond it goes one later.
  void record(std::uint8_t byte);
  // Makes everything recorded so far readable in the file.
  void flush();
  // Ends the run with one more time stamp and flushes; nothing is recorded
  // after it.
  void close();

  // Empty, or the line telling the operator that the trace is incomplete.
  const std::string& failure() const { return failure_; }

 private:
  long long nextTime();
  void checkStream();

  std::string path_;
  std::ofstream out_;
  TraceTime timeKind_;
  std::chrono::steady_clock::time_point firstWrite_;
  long long time_ = 0;
  std::uint8_t lines_ = 0;
  bool writeWire_ = false;
  bool closed_ = false;
  std::string failure_;
};

}  // namespace vextral
