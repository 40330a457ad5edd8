#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace vextral {

// One keyboard poll's result: empty (no key), one character, or character 0
// followed by a scan code.
using KeyCode = std::string;

// Where keys come from: the terminal, a redirected standard input, a window,
// or a script in tests. Keys come out oldest first.
class KeySource {
 public:
  virtual ~KeySource() = default;

  // The oldest waiting key, or nothing when none is waiting. Never blocks.
  // Throws ProgramError("Input past end of file") once the input has ended
  // and no key is left.
  virtual std::optional<KeyCode> poll() = 0;

  // Sleeps until a key is waiting (or the input has ended) or the timeout
  // passes; true when poll() would now return a key or throw.
  virtual bool waitForKey(std::chrono::milliseconds timeout) = 0;

  // Throws away the keys typed ahead.
  virtual void discardPending() = 0;

  // True when keys come from a file or pipe rather than an operator.
  virtual bool isRedirected() const = 0;
};

}  // namespace vextral
