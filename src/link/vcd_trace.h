#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace vextral {

// A waveform of every byte written to the port, in the VCD format that
// GTKWave and sigrok read: one-bit wires cs, ioReset, sclk and sdio (1 when
// that line's bit is set) and write, which toggles at every byte so that a
// write changing no line still shows. Time is logical: the k-th write of the
// run is at time k. All five wires are written at time 0, since sigrok reads
// no $dumpvars section.
class VcdTrace {
 public:
  // Throws std::runtime_error naming the file when it cannot be created.
  explicit VcdTrace(const std::string& path);
  // Closes the run with one more time stamp, and flushes.
  ~VcdTrace();
  VcdTrace(const VcdTrace&) = delete;
  VcdTrace& operator=(const VcdTrace&) = delete;

  void record(std::uint8_t byte);
  // Makes everything recorded so far readable in the file.
  void flush();

  // Empty, or the line telling the operator that the trace is incomplete.
  const std::string& failure() const { return failure_; }

 private:
  void checkStream();

  std::string path_;
  std::ofstream out_;
  long long time_ = 0;
  std::uint8_t lines_ = 0;
  bool writeWire_ = false;
  std::string failure_;
};

}  // namespace vextral
