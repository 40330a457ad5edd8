#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vextral {

enum class RigCommandKind {
  GetFrequency,
  SetFrequency,
  GetMode,
  SetMode,
  GetVfo,
  SetVfo,
  GetSplitVfo,
  GetPtt,
  GetPowerStat,
  GetVfoInfo,
  SetVfoOption,
  GetLevel,
  SetLevel,
  CheckVfo,
  DumpState,
  GetLockMode,
  Quit,
  Unknown
};

// One command of a rigctld protocol line: "f", "F 7050000", "\get_freq",
// "+\set_freq 7050000", ";m", "l ATT".
struct RigCommand {
  RigCommandKind kind = RigCommandKind::Unknown;
  // 0 for plain replies; in the extended response mode (a leading "+", ";",
  // "|" or ",") the character between the reply's parts, "\n" for "+".
  char separator = 0;
  // The long name ("set_freq"); for an unknown command the name as written,
  // without its backslash.
  std::string name;
  // The VFO written before the arguments while VFO arguments are on
  // ("F VFOA 7050000"); empty otherwise.
  std::string vfo;
  std::vector<std::string> arguments;
  bool missingArguments = false;  // the line ended before all arguments came
};

// The commands of one line, without its line end, in order. Commands and
// their arguments are separated by blanks. An unknown command takes the rest
// of the line with it: its arguments cannot be told from further commands,
// and one error reply for it keeps the replies in step with a client that
// sends one command a line.
class RigLineParser {
 public:
  explicit RigLineParser(std::string line) : line_(std::move(line)) {}

  // The next command, nothing at the line's end. With vfoArguments (rigctld's
  // "\set_vfo_opt 1") the commands that act on a VFO take it first.
  std::optional<RigCommand> next(bool vfoArguments);

 private:
  bool atEnd();
  std::string token();

  std::string line_;
  std::size_t pos_ = 0;
};

// Every command of the line, with the same VFO argument rule throughout.
std::vector<RigCommand> parseRigLine(std::string_view line, bool vfoArguments = false);

}  // namespace vextral
