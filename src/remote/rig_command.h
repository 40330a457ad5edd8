#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vextral {

enum class RigCommandKind { GetFrequency, SetFrequency, GetMode, SetMode, CheckVfo, DumpState, GetLockMode, Quit, Unknown };

// One command of a rigctld protocol line: "f", "F 7050000", "\get_freq",
// "+\set_freq 7050000", ";m".
struct RigCommand {
  RigCommandKind kind = RigCommandKind::Unknown;
  // 0 for plain replies; in the extended response mode (a leading "+", ";",
  // "|" or ",") the character between the reply's parts, "\n" for "+".
  char separator = 0;
  // The long name ("set_freq"); for an unknown command the name as written,
  // without its backslash.
  std::string name;
  std::vector<std::string> arguments;
  bool missingArguments = false;  // the line ended before all arguments came
};

// The commands of one line, without its line end, in order. Commands and
// their arguments are separated by blanks. An unknown command takes the rest
// of the line with it: its arguments cannot be told from further commands,
// and one error reply for it keeps the replies in step with a client that
// sends one command a line.
std::vector<RigCommand> parseRigLine(std::string_view line);

}  // namespace vextral
