#include "ui/line_input.h"

#include <algorithm>
#include <cstdint>

#include "common/number_parser.h"
#include "common/program_error.h"
#include "ui/keyboard.h"
#include "ui/text_screen.h"

namespace vextral {

namespace {

// What a key does to the edited line.
enum class Action {
  Enter,
  Backspace,
  Tab,
  Delete,
  ToggleInsert,
  Left,
  Right,
  Home,
  End,
  WordLeft,
  WordRight,
  DeleteToEnd,
  Clear,
  InsertOff,
  Break,
  Nothing,
  Bell,
  Type,
};

Action extendedAction(std::uint8_t scanCode) {
  switch (scanCode) {
    case 0: return Action::Break;
    case 83: return Action::Delete;
    case 82: return Action::ToggleInsert;
    case 75: return Action::Left;
    case 77: return Action::Right;
    case 71: return Action::Home;
    case 79: return Action::End;
    case 115: return Action::WordLeft;
    case 116: return Action::WordRight;
    case 117: return Action::DeleteToEnd;
    case 133:  // F11
    case 134:  // F12
      return Action::Nothing;
    default:
      // F1 to F10 do nothing; every other extended key only rings.
      return scanCode >= 59 && scanCode <= 68 ? Action::Nothing : Action::Bell;
  }
}

Action characterAction(std::uint8_t ch) {
  switch (ch) {
    case 13: return Action::Enter;
    case 8: return Action::Backspace;
    case 9: return Action::Tab;
    case 18: return Action::ToggleInsert;
    case 29: return Action::Left;
    case 28: return Action::Right;
    case 11: return Action::Home;
    case 14: return Action::End;
    case 2: return Action::WordLeft;
    case 6: return Action::WordRight;
    case 5: return Action::DeleteToEnd;
    case 27:
    case 21:
      return Action::Clear;
    case 10: return Action::InsertOff;
    case 3: return Action::Break;
    // Ctrl+T would switch a function-key legend line, which this program
    // does not have.
    case 20: return Action::Nothing;
    case 0:
    case 7:
    case 12:
    case 30:
    case 31:
      return Action::Bell;
    default:
      return Action::Type;
  }
}

Action actionOf(const KeyCode& key) {
  if (key.size() == 1) return characterAction(static_cast<std::uint8_t>(key[0]));
  if (key.size() == 2 && key[0] == '\0') return extendedAction(static_cast<std::uint8_t>(key[1]));
  return key.empty() ? Action::Nothing : Action::Bell;
}

bool isWordCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// One line being edited, shown on the screen from where the editing began.
class LineEditor {
 public:
  LineEditor(TextScreen& screen, Keyboard& keyboard)
      : screen_(screen),
        keyboard_(keyboard),
        startRow_(screen.cursorRow()),
        startColumn_(screen.cursorColumn()) {}

  std::string run() {
    for (;;) {
      const KeyCode key = keyboard_.waitKey();
      const Action action = actionOf(key);
      if (action == Action::Enter) {
        placeCursor(line_.size());
        return line_;
      }
      apply(action, key);
    }
  }

 private:
  struct Position {
    int row;
    int column;
  };

  void apply(Action action, const KeyCode& key) {
    const std::size_t oldLength = line_.size();
    std::size_t changedFrom = line_.size();  // nothing changed
    switch (action) {
      case Action::Backspace:
        if (cursor_ > 0) {
          --cursor_;
          line_.erase(cursor_, 1);
        } else if (!line_.empty()) {
          line_.erase(0, 1);
        }
        changedFrom = cursor_;
        break;
      case Action::Tab:
        for (std::size_t spaces = 8 - cursor_ % 8; spaces > 0; --spaces) {
          changedFrom = std::min(changedFrom, type(' '));
        }
        break;
      case Action::Delete:
        if (cursor_ < line_.size()) line_.erase(cursor_, 1);
        changedFrom = cursor_;
        break;
      case Action::ToggleInsert:
        insert_ = !insert_;
        break;
      case Action::Left:
        if (cursor_ > 0) --cursor_;
        insert_ = false;
        break;
      case Action::Right:
        if (cursor_ < line_.size()) {
          ++cursor_;
        } else {
          changedFrom = type(' ');
        }
        insert_ = false;
        break;
      case Action::Home:
        cursor_ = 0;
        insert_ = false;
        break;
      case Action::End:
        cursor_ = line_.size();
        insert_ = false;
        break;
      case Action::WordLeft:
        while (cursor_ > 0 && !isWordCharacter(line_[cursor_ - 1])) --cursor_;
        while (cursor_ > 0 && isWordCharacter(line_[cursor_ - 1])) --cursor_;
        insert_ = false;
        break;
      case Action::WordRight:
        while (cursor_ < line_.size() && isWordCharacter(line_[cursor_])) ++cursor_;
        while (cursor_ < line_.size() && !isWordCharacter(line_[cursor_])) ++cursor_;
        insert_ = false;
        break;
      case Action::DeleteToEnd:
        line_.resize(cursor_);
        changedFrom = cursor_;
        insert_ = false;
        break;
      case Action::Clear:
        line_.clear();
        cursor_ = 0;
        changedFrom = 0;
        insert_ = false;
        break;
      case Action::InsertOff:
        insert_ = false;
        break;
      case Action::Break:
        breakOff();
      case Action::Bell:
        keyboard_.soundBell();
        break;
      case Action::Type:
        changedFrom = type(key[0]);
        break;
      case Action::Enter:
      case Action::Nothing:
        break;
    }
    redraw(changedFrom, oldLength);
  }

  // Puts a typed character in at the cursor; returns the first index that
  // changed (the line's length when the line is full and the bell rang).
  std::size_t type(char c) {
    const bool lengthens = insert_ || cursor_ == line_.size();
    if (lengthens && line_.size() == LineInput::kMaxLineLength) {
      keyboard_.soundBell();
      return line_.size();
    }
    if (lengthens) {
      line_.insert(cursor_, 1, c);
    } else {
      line_[cursor_] = c;
    }
    return cursor_++;
  }

  // Ctrl+C or Ctrl+Break: the program ends where the typed text ends.
  [[noreturn]] void breakOff() {
    placeCursor(line_.size());
    keyboard_.discardTypeahead();
    screen_.writeLine("*Break*");
    if (!keyboard_.isRedirected()) {
      screen_.writeLine("Hit any key to return to system");
      try {
        keyboard_.waitKey();
      } catch (const ProgramError&) {
        // The keyboard has gone as well; the program ends all the same.
      }
    }
    throw ProgramExit{0};
  }

  Position at(std::size_t index) const {
    const int linear = startColumn_ - 1 + static_cast<int>(index);
    return {startRow_ + linear / TextScreen::kColumns, linear % TextScreen::kColumns + 1};
  }

  // The first index whose cell has not scrolled away above the window.
  std::size_t firstVisible() const {
    const int index = (screen_.windowTop() - startRow_) * TextScreen::kColumns - (startColumn_ - 1);
    return static_cast<std::size_t>(std::max(index, 0));
  }

  // Shows the line from index `from` on, blanking the cells of characters
  // beyond its end, up to where it ended before; then puts the cursor at the
  // edit position.
  void redraw(std::size_t from, std::size_t oldLength) {
    const std::size_t to = std::max(oldLength, line_.size());
    from = std::max(from, firstVisible());
    if (from < to) {
      const std::size_t drawFrom = cursorBefore(from);
      std::string text = line_.substr(std::min(drawFrom, line_.size()));
      text.append(to - std::max(drawFrom, line_.size()), ' ');
      screen_.writeText(text);
      // Writing past the bottom of the window moved it, and the line with it.
      startRow_ -= at(to - 1).row - screen_.cursorRow();
    }
    placeCursor(cursor_);
  }

  // Moves the screen's cursor to where index is drawn and returns the index
  // to draw from. A cell just past the window's bottom cannot be moved to:
  // the character before it is drawn again, which leaves the cursor in the
  // pending wrap there, as typing would have.
  std::size_t cursorBefore(std::size_t index) {
    const Position p = at(index);
    if (p.row <= screen_.windowBottom()) {
      screen_.moveCursor(p.row, p.column);
      return index;
    }
    // Before anything is drawn the cursor is still in the pending wrap the
    // prompt left.
    if (index == 0) return 0;
    const Position before = at(index - 1);
    screen_.moveCursor(before.row, before.column);
    return index - 1;
  }

  void placeCursor(std::size_t index) {
    const Position p = at(index);
    if (p.row < screen_.windowTop()) {
      screen_.moveCursor(screen_.windowTop(), 1);
    } else if (p.row <= screen_.windowBottom()) {
      screen_.moveCursor(p.row, p.column);
    } else if (index > 0) {
      cursorBefore(index);
      screen_.writeText(line_.substr(index - 1, 1));
    }
  }

  TextScreen& screen_;
  Keyboard& keyboard_;
  std::string line_;
  std::size_t cursor_ = 0;
  bool insert_ = false;
  int startRow_;
  int startColumn_;
};

}  // namespace

LineInput::LineInput(TextScreen& screen, Keyboard& keyboard) : screen_(screen), keyboard_(keyboard) {}

std::string LineInput::editLine() { return LineEditor(screen_, keyboard_).run(); }

double LineInput::readNumber(std::string_view prompt, NumberKind kind,
                             const std::function<bool(double)>& acceptable) {
  for (;;) {
    screen_.writeText(prompt);
    screen_.writeText("? ");
    const std::string line = editLine();
    screen_.endLine();
    try {
      const ParsedNumber parsed = parseNumber(line, kind);
      if (parsed.atEnd && (!acceptable || acceptable(parsed.value))) return parsed.value;
    } catch (const ProgramError& error) {
      screen_.endLine();
      screen_.writeText(error.what());
    }
    screen_.endLine();
    screen_.writeLine("Redo from start");
  }
}

}  // namespace vextral
