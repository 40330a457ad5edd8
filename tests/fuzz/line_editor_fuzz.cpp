// The line editor and the number prompt fed random keys. The first bytes set
// the scene (screen, text window, where the editing starts, what is asked
// for); every later byte is a key, read the way a redirected input reads
// them: one byte one key, a byte 0 and the byte after it one extended key.
// The input ends with "Input past end of file", Ctrl+C and Ctrl+Break with
// the program's end; every line edited and every number accepted on the way
// is checked against a model of the editing keys, and the screen against the
// line it shows.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/number_kind.h"
#include "common/number_parser.h"
#include "common/program_error.h"
#include "ui/display.h"
#include "ui/key_source.h"
#include "ui/keyboard.h"
#include "ui/panel_frame.h"
#include "ui/line_input.h"
#include "ui/text_screen.h"

namespace {

using namespace vextral;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "line editor: %s\n", what);
  std::abort();
}

void checkCursor(const TextScreen& screen) {
  if (screen.cursorRow() < 1 || screen.cursorRow() > screen.rows()) fail("cursor row off the screen");
  if (screen.cursorColumn() < 1 || screen.cursorColumn() > TextScreen::kColumns + 1) {
    fail("cursor column off the screen");
  }
}

// The editing keys as the operator's manual lists them, applied to a plain
// string: what each line has to be when Enter ends it, and how often the
// bell has to have rung.
class EditModel {
 public:
  void key(const KeyCode& key) {
    if (broken) return;  // the keys after a break go to "Hit any key"
    if (key.size() == 2) {
      extended(static_cast<std::uint8_t>(key[1]));
    } else {
      character(static_cast<std::uint8_t>(key[0]));
    }
  }

  std::vector<std::string> lines;  // every line ended by Enter, in order
  std::size_t bells = 0;
  bool broken = false;

 private:
  void extended(std::uint8_t scan) {
    switch (scan) {
      case 0: broken = true; return;
      case 83: erase(); return;
      case 82: insert_ = !insert_; return;
      case 75: left(); return;
      case 77: right(); return;
      case 71: cursor_ = 0; insert_ = false; return;
      case 79: cursor_ = line_.size(); insert_ = false; return;
      case 115: wordLeft(); return;
      case 116: wordRight(); return;
      case 117: line_.resize(cursor_); insert_ = false; return;
      case 133: case 134: return;
      default:
        if (scan < 59 || scan > 68) ++bells;
    }
  }

  void character(std::uint8_t c) {
    switch (c) {
      case 13: lines.push_back(line_); line_.clear(); cursor_ = 0; insert_ = false; return;
      case 8: backspace(); return;
      case 9: for (std::size_t n = 8 - cursor_ % 8; n > 0; --n) type(' '); return;
      case 18: insert_ = !insert_; return;
      case 29: left(); return;
      case 28: right(); return;
      case 11: cursor_ = 0; insert_ = false; return;
      case 14: cursor_ = line_.size(); insert_ = false; return;
      case 2: wordLeft(); return;
      case 6: wordRight(); return;
      case 5: line_.resize(cursor_); insert_ = false; return;
      case 27: case 21: line_.clear(); cursor_ = 0; insert_ = false; return;
      case 10: insert_ = false; return;
      case 3: broken = true; return;
      case 20: return;  // Ctrl+T: no legend line to switch
      case 0: case 7: case 12: case 30: case 31: ++bells; return;
      default: type(static_cast<char>(c));
    }
  }

  static bool isWord(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  }

  void type(char c) {
    const bool lengthens = insert_ || cursor_ == line_.size();
    if (lengthens && line_.size() == LineInput::kMaxLineLength) {
      ++bells;
    } else if (lengthens) {
      line_.insert(cursor_++, 1, c);
    } else {
      line_[cursor_++] = c;
    }
  }
  void backspace() {
    if (cursor_ > 0) {
      line_.erase(--cursor_, 1);
    } else if (!line_.empty()) {
      line_.erase(0, 1);
    }
  }
  void erase() {
    if (cursor_ < line_.size()) line_.erase(cursor_, 1);
  }
  void left() {
    if (cursor_ > 0) --cursor_;
    insert_ = false;
  }
  void right() {
    if (cursor_ < line_.size()) {
      ++cursor_;
    } else {
      type(' ');
    }
    insert_ = false;
  }
  void wordLeft() {
    while (cursor_ > 0 && !isWord(line_[cursor_ - 1])) --cursor_;
    while (cursor_ > 0 && isWord(line_[cursor_ - 1])) --cursor_;
    insert_ = false;
  }
  void wordRight() {
    while (cursor_ < line_.size() && isWord(line_[cursor_])) ++cursor_;
    while (cursor_ < line_.size() && !isWord(line_[cursor_])) ++cursor_;
    insert_ = false;
  }

  std::string line_;
  std::size_t cursor_ = 0;
  bool insert_ = false;
};

class NoDisplay final : public Display {
 public:
  explicit NoDisplay(bool redirected) : redirected_(redirected) {}
  void present(const PanelFrame& frame) override {
    checkCursor(frame.grid);
    bells += frame.bells;
  }
  bool isRedirected() const override { return redirected_; }

  std::size_t bells = 0;

 private:
  bool redirected_;
};

// Hands out the keys and shows each to the model, once the editor has done
// everything the key before asked for.
class ByteKeys final : public KeySource {
 public:
  ByteKeys(std::string_view bytes, const TextScreen& screen, const NoDisplay& display, EditModel& model,
           bool redirected)
      : bytes_(bytes), screen_(screen), display_(display), model_(model), redirected_(redirected) {}

  std::optional<KeyCode> poll() override {
    checkCursor(screen_);
    if (display_.bells != model_.bells) fail("the bell rang for other keys than it should");
    if (bytes_.empty()) throw ProgramError("Input past end of file");
    const std::size_t length = bytes_[0] == '\0' && bytes_.size() >= 2 ? 2 : 1;
    KeyCode key(bytes_.substr(0, length));
    bytes_.remove_prefix(length);
    model_.key(key);
    return key;
  }
  // Every byte is there at once: the wait never sleeps.
  bool keyWaiting() override { return true; }
  void prepareWait(WaitSet&) override {}
  void handleWake(const WaitSet&) override {}
  void discardPending() override {}
  bool isRedirected() const override { return redirected_; }

 private:
  std::string_view bytes_;
  const TextScreen& screen_;
  const NoDisplay& display_;
  EditModel& model_;
  bool redirected_;
};

// How the first bytes set the scene.
struct Scene {
  bool graphics = true;
  bool keyboardRedirected = true;  // else "Hit any key" follows "*Break*"
  std::optional<NumberKind> kind;  // nothing: lines through editLine alone
  int windowTop = 1;
  int windowBottom = 30;
  int row = 1;
  int column = 1;
  std::size_t promptLength = 0;
};

constexpr std::size_t kSceneBytes = 6;

Scene sceneFrom(const std::uint8_t* b) {
  Scene s;
  s.graphics = (b[0] & 1) == 0;
  s.keyboardRedirected = (b[0] & 2) == 0;
  switch ((b[0] >> 2) & 3) {
    case 1: s.kind = NumberKind::Double; break;
    case 2: s.kind = NumberKind::Single; break;
    case 3: s.kind = NumberKind::Int16; break;
    default: break;
  }
  const int rows = s.graphics ? TextScreen::kGraphicsRows : TextScreen::kStartupRows;
  s.windowTop = 1 + b[1] % rows;
  s.windowBottom = s.windowTop + b[2] % (rows - s.windowTop + 1);
  // Inside the text window, or the last row of the screen below it.
  const int places = s.windowBottom - s.windowTop + 1 + (s.windowBottom < rows ? 1 : 0);
  const int place = b[3] % places;
  s.row = place <= s.windowBottom - s.windowTop ? s.windowTop + place : rows;
  s.column = 1 + b[4] % TextScreen::kColumns;
  s.promptLength = b[5] % 100;
  return s;
}

void setUp(TextScreen& screen, const Scene& s) {
  if (s.graphics) screen.setGraphicsMode();
  screen.setTextWindow(s.windowTop, s.windowBottom);
  screen.setColor(14);
  screen.moveCursor(s.row, s.column);
}

struct Snapshot {
  std::vector<std::string> rows;
  int row;
  int column;
};

Snapshot snapshot(const TextScreen& screen) {
  Snapshot shot{{}, screen.cursorRow(), screen.cursorColumn()};
  for (int row = 1; row <= screen.rows(); ++row) shot.rows.push_back(screen.rowCharacters(row));
  return shot;
}

// Where the editing began, as a cell index from the top left corner (a
// pending wrap is the first cell of the next row), and whether every line of
// up to 255 characters fits below it inside the window, so that nothing
// scrolls.
struct EditStart {
  int cell;
  bool roomForAnyLine;
};

EditStart editStart(const Snapshot& before, const TextScreen& screen) {
  const int cell = (before.row - 1) * TextScreen::kColumns + before.column - 1;
  const bool inWindow = before.row >= screen.windowTop() && before.row <= screen.windowBottom();
  const int room = screen.windowBottom() * TextScreen::kColumns - cell;
  return {cell, inWindow && room >= static_cast<int>(LineInput::kMaxLineLength)};
}

// The screen shows the returned line where the editing began, over what
// was there before, and the cursor stands right after it.
void checkShownLine(const std::string& line, const Snapshot& before, const TextScreen& screen) {
  if (line.size() > LineInput::kMaxLineLength) fail("line longer than 255 characters");
  const EditStart start = editStart(before, screen);
  if (!start.roomForAnyLine) return;
  std::vector<std::string> expected = before.rows;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const int cell = start.cell + static_cast<int>(i);
    expected[static_cast<std::size_t>(cell / TextScreen::kColumns)][static_cast<std::size_t>(
        cell % TextScreen::kColumns)] = line[i];
    if (screen.cell(cell / TextScreen::kColumns + 1, cell % TextScreen::kColumns + 1).attr != 14) {
      fail("line drawn in another colour");
    }
  }
  for (int row = 1; row <= screen.rows(); ++row) {
    if (screen.rowCharacters(row) != expected[static_cast<std::size_t>(row - 1)]) {
      fail("screen does not show the edited line");
    }
  }
  const int end = start.cell + static_cast<int>(line.size());
  const int row = end / TextScreen::kColumns + 1;
  const int column = end % TextScreen::kColumns + 1;
  const bool afterLine = (screen.cursorRow() == row && screen.cursorColumn() == column) ||
                         (column == 1 && screen.cursorRow() == row - 1 &&
                          screen.cursorColumn() == TextScreen::kColumns + 1);
  if (!afterLine) fail("cursor not right after the line");
}

void checkNumber(double value, NumberKind kind) {
  if (!std::isfinite(value)) fail("number not finite");
  switch (kind) {
    case NumberKind::Double:
      break;
    case NumberKind::Single:
      if (static_cast<double>(static_cast<float>(value)) != value) fail("number not a single");
      break;
    case NumberKind::Int16:
      if (value != std::trunc(value) || value < INT16_MIN || value > INT16_MAX) fail("number not an int16");
      break;
  }
}

void editLines(TextScreen& screen, LineInput& input, const EditModel& model, const Scene& s) {
  for (;;) {
    screen.clearScreen();
    screen.moveCursor(s.row, s.column);
    screen.writeText(std::string(s.promptLength, 'P'));
    const Snapshot before = snapshot(screen);
    const std::size_t linesBefore = model.lines.size();
    const std::string line = input.editLine();
    if (model.lines.size() != linesBefore + 1 || model.lines.back() != line) fail("not the line the keys make");
    checkShownLine(line, before, screen);
  }
}

// The value readNumber has to accept a line with, or nothing when it has to
// ask again.
std::optional<double> accepted(const std::string& line, NumberKind kind) {
  try {
    const ParsedNumber parsed = parseNumber(line, kind);
    if (parsed.atEnd) return parsed.value;
  } catch (const ProgramError&) {
  }
  return std::nullopt;
}

void readNumbers(TextScreen& screen, LineInput& input, const EditModel& model, NumberKind kind) {
  for (std::size_t taken = 0;; taken = model.lines.size()) {
    const double value = input.readNumber("f  / MHz : ", kind);
    checkNumber(value, kind);
    if (model.lines.size() <= taken) fail("a number accepted without Enter");
    for (std::size_t i = taken; i + 1 < model.lines.size(); ++i) {
      if (accepted(model.lines[i], kind)) fail("a number line refused");
    }
    if (accepted(model.lines.back(), kind) != value) fail("not the number the line holds");
    if (screen.cursorColumn() != 1) fail("cursor not at the start of a row after the number");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kSceneBytes) return 0;
  const Scene scene = sceneFrom(data);
  TextScreen screen;
  NoDisplay display(scene.keyboardRedirected);
  EditModel model;
  ByteKeys keys(std::string_view(reinterpret_cast<const char*>(data) + kSceneBytes, size - kSceneBytes), screen,
                display, model, scene.keyboardRedirected);
  EventWait events;
  FramePresenter frames{screen, display};
  Keyboard keyboard(frames, keys, events);
  LineInput input(screen, keyboard);
  setUp(screen, scene);
  try {
    if (scene.kind) {
      readNumbers(screen, input, model, *scene.kind);
    } else {
      editLines(screen, input, model, scene);
    }
  } catch (const ProgramError& error) {
    if (error.what() != std::string_view("Input past end of file")) {
      std::fprintf(stderr, "message: %s\n", error.what());
      fail("a message the line input does not raise");
    }
    if (model.broken) fail("the keys went on after Ctrl+C or Ctrl+Break");
  } catch (const ProgramExit& exit) {
    if (exit.status != 0) fail("Ctrl+C or Ctrl+Break ended with a status other than 0");
    if (!model.broken) fail("the program ended without Ctrl+C or Ctrl+Break");
    // "*Break*" stays in sight unless the window is too small to hold it
    // (wrapped over two rows) and the line after it, or the editing began on
    // the row below the window, where every line end writes over that row.
    const bool roomForBreak = scene.row <= scene.windowBottom && scene.windowBottom - scene.windowTop >= 3;
    std::string shown;
    for (int row = 1; row <= screen.rows(); ++row) shown += screen.rowCharacters(row);
    if (roomForBreak && shown.find("*Break*") == std::string::npos) fail("*Break* not shown");
  }
  checkCursor(screen);
  return 0;
}
