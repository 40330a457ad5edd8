#pragma once

#include <stdexcept>
#include <string>

namespace vextral {

// The one error type that the program's error trap handles. The message is
// the text the operator sees ("Overflow", "File not found", ...).
class ProgramError : public std::runtime_error {
 public:
  explicit ProgramError(const std::string& message) : std::runtime_error(message) {}
};

// Raised to end the program with a status once everything that has to happen
// before the end (the save, the "*Break*" text) has happened.
struct ProgramExit {
  int status;
};

}  // namespace vextral
