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
};

constexpr std::array kKnown{
    Known{'f', "get_freq", RigCommandKind::GetFrequency, 0},
    Known{'F', "set_freq", RigCommandKind::SetFrequency, 1},
    Known{'m', "get_mode", RigCommandKind::GetMode, 0},
    Known{'M', "set_mode", RigCommandKind::SetMode, 2},
    Known{'q', "quit", RigCommandKind::Quit, 0},
    Known{'Q', "quit", RigCommandKind::Quit, 0},
    Known{0, "chk_vfo", RigCommandKind::CheckVfo, 0},
    Known{0, "dump_state", RigCommandKind::DumpState, 0},
    Known{0, "get_lock_mode", RigCommandKind::GetLockMode, 0},
};

const Known* find(std::string_view token) {
  for (const Known& known : kKnown) {
    if (token.size() > 1 && token[0] == '\\' ? token.substr(1) == known.longName
                                             : token.size() == 1 && token[0] == known.shortName) {
      return &known;
    }
  }
  return nullptr;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

class Tokens {
 public:
  explicit Tokens(std::string_view line) : line_(line) {}

  bool atEnd() {
    while (pos_ < line_.size() && isBlank(line_[pos_])) ++pos_;
    return pos_ == line_.size();
  }

  std::string_view next() {
    atEnd();
    const std::size_t start = pos_;
    while (pos_ < line_.size() && !isBlank(line_[pos_])) ++pos_;
    return line_.substr(start, pos_ - start);
  }

  void skipRest() { pos_ = line_.size(); }

 private:
  std::string_view line_;
  std::size_t pos_ = 0;
};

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

std::vector<RigCommand> parseRigLine(std::string_view line) {
  std::vector<RigCommand> commands;
  Tokens tokens(line);
  while (!tokens.atEnd()) {
    std::string_view token = tokens.next();
    RigCommand command;
    // A prefix alone is no command of its own.
    command.separator = token.size() > 1 ? separatorFor(token[0]) : 0;
    if (command.separator != 0) token.remove_prefix(1);
    const Known* known = find(token);
    if (known == nullptr) {
      command.name = token.substr(token.size() > 1 && token[0] == '\\' ? 1 : 0);
      tokens.skipRest();
    } else {
      command.kind = known->kind;
      command.name = known->longName;
      while (command.arguments.size() < known->argumentCount && !tokens.atEnd()) {
        command.arguments.emplace_back(tokens.next());
      }
      command.missingArguments = command.arguments.size() < known->argumentCount;
    }
    commands.push_back(std::move(command));
  }
  return commands;
}

}  // namespace vextral
