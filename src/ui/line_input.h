#pragma once

#include <string>
#include <string_view>

#include "ui/number_kind.h"

namespace vextral {

class Keyboard;
class TextScreen;

// Typed numbers: a prompt, an edited line, and a retry until the line is
// exactly one number of the wanted kind.
class LineInput {
 public:
  static constexpr std::size_t kMaxLineLength = 255;

  LineInput(TextScreen& screen, Keyboard& keyboard);

  // The accepted value, exact for its kind. Ctrl+C or Ctrl+Break ends the
  // program (ProgramExit with status 0) after "*Break*".
  double readNumber(std::string_view prompt, NumberKind kind);

  // The typed line when Enter is pressed.
  std::string editLine();

 private:
  TextScreen& screen_;
  Keyboard& keyboard_;
};

}  // namespace vextral
