#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "common/number_kind.h"

namespace vextral {

class Keyboard;
class TextScreen;

// Typed numbers: a prompt, an edited line, and a retry until the line is
// exactly one number of the wanted kind.
class LineInput {
 public:
  static constexpr std::size_t kMaxLineLength = 255;

  LineInput(TextScreen& screen, Keyboard& keyboard);

  // Writes the prompt and "? " at the cursor and reads lines until one is a
  // single number of the kind; a refused line is answered with "Redo from
  // start" (after the conversion's message, if it raised one) and the prompt
  // again at column 1. Returns the accepted value, exact for its kind, with
  // the cursor at the start of the row after the line. Ctrl+C or Ctrl+Break
  // ends the program (ProgramExit with status 0) after "*Break*". A number
  // that the caller's acceptable refuses is answered as a line that is not a
  // number: "Redo from start" and the prompt again.
  double readNumber(std::string_view prompt, NumberKind kind,
                    const std::function<bool(double)>& acceptable = {});

  // The typed line when Enter is pressed, edited and shown from the cursor
  // on, which is left after the line's last character. The screen's cursor
  // follows the edit position.
  std::string editLine();

 private:
  TextScreen& screen_;
  Keyboard& keyboard_;
};

}  // namespace vextral
