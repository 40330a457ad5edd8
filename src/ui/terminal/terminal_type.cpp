/*
 * Checks through terminfo whether a terminal type can be used, and tells a bad type from a lack of
 * file descriptors. The probe swaps the global cur_term and puts the earlier one back before
 * returning.
 */
#include "ui/terminal/terminal_type.h"

// Apart from the rest of the back end: terminfo's header defines ordinary
// names (lines, columns) as macros.
#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vextral {

std::string unusableTerminalType(const std::string& type, int outputFd) {
  if (type.empty()) return "TERM is not set";
  TERMINAL* const previous = cur_term;
  int found = 0;
  // With a place for the error code, setupterm returns on failure instead of ending the program.
  const bool described = setupterm(type.c_str(), outputFd, &found) == OK;
  bool placesCursor = false;
  if (described) {
    const char* move = tigetstr("cup");
    // tigetstr gives null for an absent capability and -1 for a name that is not a string
    // capability.
    placesCursor = move != nullptr && move != reinterpret_cast<char*>(-1);
    TERMINAL* const probed = cur_term;
    // The earlier terminal is made current first, so that cur_term never points at the freed one.
    set_curterm(previous);
    del_curterm(probed);
  }
  if (!described) {
    if (const int shortage = descriptorShortage(outputFd); shortage != 0) {
      throw std::system_error(shortage, std::generic_category(), "the terminal cannot be opened");
    }
    return "the terminal type \"" + type + "\" is unknown to terminfo";
  }
  if (!placesCursor) return "the terminal type \"" + type + "\" cannot place the cursor";
  return {};
}

int descriptorShortage(int fd) {
  const int spare = ::dup(fd);
  if (spare >= 0) {
    ::close(spare);
    return 0;
  }
  return errno == EMFILE || errno == ENFILE ? errno : 0;
}

}  // namespace vextral
