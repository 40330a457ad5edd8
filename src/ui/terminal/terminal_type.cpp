#include "ui/terminal/terminal_type.h"

// Apart from the rest of the back end: terminfo's header defines ordinary
// names (lines, columns) as macros.
#include <curses.h>
#include <term.h>

namespace vextral {

std::string unusableTerminalType(const std::string& type, int outputFd) {
  if (type.empty()) return "TERM is not set";
  TERMINAL* const previous = cur_term;
  int found = 0;
  const bool described = setupterm(type.c_str(), outputFd, &found) == OK;
  bool placesCursor = false;
  if (described) {
    const char* move = tigetstr("cup");
    placesCursor = move != nullptr && move != reinterpret_cast<char*>(-1);
    TERMINAL* const probed = cur_term;
    set_curterm(previous);
    del_curterm(probed);
  }
  if (!described) return "the terminal type \"" + type + "\" is unknown to terminfo";
  if (!placesCursor) return "the terminal type \"" + type + "\" cannot place the cursor";
  return {};
}

}  // namespace vextral
