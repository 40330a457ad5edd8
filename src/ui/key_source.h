#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "common/program_error.h"

namespace vextral {

// One keyboard poll's result: empty (no key), one character, or character 0
// followed by a scan code.
using KeyCode = std::string;

// Thrown by poll() once the operator has asked from outside the program for
// it to end (the window closed, SIGTERM). Every later poll throws it again,
// so no wait for a key can outlast the request. Left alone it ends the
// program with status 0 and nothing saved, the safe end while a value is
// being typed; where the command loop waits for a command it means the exit
// command.
struct CloseRequested : ProgramExit {
  CloseRequested() : ProgramExit{0} {}
};

// Where keys come from: the terminal, a redirected standard input, a window,
// or a script in tests. Keys come out oldest first.
class KeySource {
 public:
  virtual ~KeySource() = default;

  // The oldest waiting key, or nothing when none is waiting. Never blocks.
  // Throws ProgramError("Input past end of file") once the input has ended
  // and no key is left, and CloseRequested once a close has been asked for.
  virtual std::optional<KeyCode> poll() = 0;

  // Sleeps until a key is waiting (or the input has ended, or a close has
  // been asked for) or the timeout passes; true when poll() would now return
  // a key or throw.
  virtual bool waitForKey(std::chrono::milliseconds timeout) = 0;

  // Throws away the keys typed ahead.
  virtual void discardPending() = 0;

  // True when keys come from a file or pipe rather than an operator.
  virtual bool isRedirected() const = 0;
};

}  // namespace vextral
