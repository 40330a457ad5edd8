#pragma once

#include <optional>
#include <string>

#include "common/program_error.h"
#include "common/event_wait.h"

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
// or a script in tests. Keys come out oldest first. A key source is waited
// on in the program's one wait (EventWait): it says there what brings keys.
class KeySource : public LeadSource {
 public:
  virtual ~KeySource() = default;

  // The oldest waiting key, or nothing when none is waiting. Never blocks.
  // Throws ProgramError("Input past end of file") once the input has ended
  // and no key is left, and CloseRequested once a close has been asked for.
  virtual std::optional<KeyCode> poll() = 0;

  // Takes in what has already arrived, without sleeping; true when poll()
  // would now return a key or throw. The wait sleeps only after a false.
  bool keyWaiting() override = 0;

  // Throws away the keys typed ahead.
  virtual void discardPending() = 0;

  // True when keys come from a file or pipe rather than an operator.
  virtual bool isRedirected() const = 0;
};

}  // namespace vextral
