#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace vextral {

// What one step on a port gave: done, or refused with the reason
// ("PPCLAIM failed (Device or resource busy)").
class PortOutcome {
 public:
  static PortOutcome done() { return PortOutcome(); }
  // A refusal always has a reason, so that it can never read as done.
  static PortOutcome refused(std::string reason) {
    return PortOutcome(reason.empty() ? std::string("failed") : std::move(reason));
  }
  // The refusal of a system call: "STEP failed (the error's text)".
  static PortOutcome failed(std::string_view step, int error) {
    return refused(std::string(step) + " failed (" + std::strerror(error) + ")");
  }

  bool ok() const { return reason_.empty(); }
  const std::string& reason() const { return reason_; }

 private:
  PortOutcome() = default;
  explicit PortOutcome(std::string reason) : reason_(std::move(reason)) {}

  std::string reason_;
};

// Where the bytes of the link finally go: a real parallel port or the
// simulated chip. A back end is opened once, written, and released once;
// none of these throws, each says how it went.
class PortBackend {
 public:
  // Releases the port if that has not been done, without a word: callers
  // that want to know call release().
  virtual ~PortBackend() = default;
  virtual PortOutcome open() = 0;
  virtual PortOutcome write(std::uint8_t byte) = 0;
  // A burst has ended: a back end that gathers a burst's bytes sends them
  // now. One that sends every byte as it comes has nothing to do.
  virtual PortOutcome flush() { return PortOutcome::done(); }
  // Gives the port up; a port that was never opened, or is already given
  // up, has nothing to release.
  virtual PortOutcome release() = 0;
  // What the port line adds about an opened port, if anything
  // ("serial driver detached").
  virtual std::string note() const { return {}; }
};

// A way to the port that this run does not have; it never touches anything.
class UnavailablePort final : public PortBackend {
 public:
  explicit UnavailablePort(std::string reason) : reason_(std::move(reason)) {}

  PortOutcome open() override { return PortOutcome::refused(reason_); }
  PortOutcome write(std::uint8_t) override { return PortOutcome::refused(reason_); }
  PortOutcome release() override { return PortOutcome::done(); }

 private:
  std::string reason_;
};

}  // namespace vextral
