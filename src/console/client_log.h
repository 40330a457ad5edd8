#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace vextral {

// The log of clients coming and going, for a run without a screen: a line
// each, at most kLinesPerSecond a second. In a storm of reconnects the lines
// beyond are left out and counted, and the count goes out with the next line
// let through, or at the end.
class ClientLog {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kLinesPerSecond = 10;

  explicit ClientLog(std::function<void(const std::string&)> write) : write_(std::move(write)) {}
  ~ClientLog() { flush(); }
  ClientLog(const ClientLog&) = delete;
  ClientLog& operator=(const ClientLog&) = delete;

  void add(const std::string& line, Clock::time_point now = Clock::now());
  // Says how many lines were left out, if any.
  void flush();

 private:
  std::function<void(const std::string&)> write_;
  Clock::time_point windowStart_{};
  std::size_t linesInWindow_ = 0;
  std::size_t leftOut_ = 0;
};

}  // namespace vextral
