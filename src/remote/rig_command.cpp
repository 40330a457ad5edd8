/*
 * Splits a rigctld protocol line into commands by looking each name up in one table, which also
 * says how many arguments follow. The parser only moves forward through its own copy of the line,
 * and each call continues where the last one stopped. Bad input is reported in the returned
 * command, as kind Unknown or as missing arguments.
 */
#include "remote/rig_command.h"

#include <array>
#include <cstddef>

namespace vextral {

namespace {

struct Known {
  char shortName;  // 0: long name only
  std::string_view longName;
  RigCommandKind kind;
  std::size_t argumentCount;
  bool takesVfo = false;  // a VFO before the arguments while VFO arguments are on
};

constexpr std::array kKnown{
    Known{'f', "get_freq", RigCommandKind::GetFrequency, 0, true},
    Known{'F', "set_freq", RigCommandKind::SetFrequency, 1, true},
    Known{'m', "get_mode", RigCommandKind::GetMode, 0, true},
    Known{'M', "set_mode", RigCommandKind::SetMode, 2, true},
    Known{'v', "get_vfo", RigCommandKind::GetVfo, 0},
    Known{'V', "set_vfo", RigCommandKind::SetVfo, 1},
    Known{'s', "get_split_vfo", RigCommandKind::GetSplitVfo, 0, true},
    Known{'t', "get_ptt", RigCommandKind::GetPtt, 0, true},
    Known{'l', "get_level", RigCommandKind::GetLevel, 1, true},
    Known{'L', "set_level", RigCommandKind::SetLevel, 2, true},
    Known{'q', "quit", RigCommandKind::Quit, 0},
    Known{'Q', "quit", RigCommandKind::Quit, 0},
    Known{0, "get_powerstat", RigCommandKind::GetPowerStat, 0},
    Known{0, "get_vfo_info", RigCommandKind::GetVfoInfo, 1},
    Known{0, "set_vfo_opt", RigCommandKind::SetVfoOption, 1},
    Known{0, "chk_vfo", RigCommandKind::CheckVfo, 0},
    Known{0, "dump_state", RigCommandKind::DumpState, 0},
    Known{0, "get_lock_mode", RigCommandKind::GetLockMode, 0},
};

const Known* find(std::string_view token) {
  for (const Known& known : kKnown) {
    // A long name counts only after a backslash: "\get_freq" matches, "get_freq" does not. A lone
    // "\" is compared as a short name.
    if (token.size() > 1 && token[0] == '\\' ? token.substr(1) == known.longName
                                             : token.size() == 1 && token[0] == known.shortName) {
      return &known;
    }
  }
  return nullptr;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

char separatorFor(char prefix) {
  switch (prefix) {
    case '+':
      return '\n';
    case ';':
    case '|':
    case ',':
      return prefix;
    default:
      return 0;
  }
}

}  // namespace

// This also moves pos_ past blanks, which token() relies on to start at a word.
bool RigLineParser::atEnd() {
  while (pos_ < line_.size() && isBlank(line_[pos_])) ++pos_;
  return pos_ == line_.size();
}

std::string RigLineParser::token() {
  atEnd();
  const std::size_t start = pos_;
  while (pos_ < line_.size() && !isBlank(line_[pos_])) ++pos_;
  return line_.substr(start, pos_ - start);
}

std::optional<RigCommand> RigLineParser::next(bool vfoArguments) {
  if (atEnd()) return std::nullopt;
  const std::string word = token();
  // name is a view into word, so word must stay alive and unchanged until the lookup is done.
  std::string_view name = word;
  RigCommand command;
  // A prefix alone is no command of its own.
  command.separator = name.size() > 1 ? separatorFor(name[0]) : 0;
  if (command.separator != 0) name.remove_prefix(1);
  const Known* known = find(name);
  if (known == nullptr) {
    command.name = name.substr(name.size() > 1 && name[0] == '\\' ? 1 : 0);
    // With pos_ at the end, the following call returns nothing, so the line yields no command
    // after an unknown one.
    pos_ = line_.size();
    return command;
  }
  command.kind = known->kind;
  command.name = known->longName;
  if (vfoArguments && known->takesVfo) {
    if (atEnd()) {
      command.missingArguments = true;
      return command;
    }
    // Whatever word comes next is taken as the VFO, unchecked. With VFO arguments on, "F 7050000"
    // gives vfo "7050000" and then lacks its frequency.
    command.vfo = token();
  }
  while (command.arguments.size() < known->argumentCount && !atEnd()) command.arguments.emplace_back(token());
  // Arguments are taken by count, even if they look like commands: "F m" has the argument "m". "M
  // USB" has one of two and is marked as missing arguments.
  command.missingArguments = command.arguments.size() < known->argumentCount;
  return command;
}

std::vector<RigCommand> parseRigLine(std::string_view line, bool vfoArguments) {
  std::vector<RigCommand> commands;
  RigLineParser parser{std::string(line)};
  while (auto command = parser.next(vfoArguments)) commands.push_back(std::move(*command));
  return commands;
}

}  // namespace vextral
