// The line editor and the number prompt fed random keys. The first bytes set
// the scene (screen, text window, where the editing starts, what is asked
// for); every later byte is a key, read the way a redirected input reads
// them: one byte one key, a byte 0 and the byte after it one extended key.
// The input ends with "Input past end of file", Ctrl+C and Ctrl+Break with
// the program's end; every line edited and every number accepted on the way
// is checked.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/program_error.h"
#include "ui/display.h"
#include "ui/key_source.h"
#include "ui/keyboard.h"
#include "ui/line_input.h"
#include "ui/number_kind.h"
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

class NoDisplay final : public Display {
 public:
  explicit NoDisplay(bool redirected) : redirected_(redirected) {}
  void present(const TextScreen& screen) override { checkCursor(screen); }
  void bell() override {}
  void showPortStatus(std::string_view) override {}
  bool isRedirected() const override { return redirected_; }

 private:
  bool redirected_;
};

class ByteKeys final : public KeySource {
 public:
  ByteKeys(std::string_view bytes, const TextScreen& screen, bool redirected)
      : bytes_(bytes), screen_(screen), redirected_(redirected) {}

  std::optional<KeyCode> poll() override {
    checkCursor(screen_);
    if (bytes_.empty()) throw ProgramError("Input past end of file");
    const std::size_t length = bytes_[0] == '\0' && bytes_.size() >= 2 ? 2 : 1;
    KeyCode key(bytes_.substr(0, length));
    bytes_.remove_prefix(length);
    return key;
  }
  bool waitForKey(std::chrono::milliseconds) override { return true; }
  void discardPending() override {}
  bool isRedirected() const override { return redirected_; }

 private:
  std::string_view bytes_;
  const TextScreen& screen_;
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

void editLines(TextScreen& screen, LineInput& input, const Scene& s) {
  for (;;) {
    screen.clearScreen();
    screen.moveCursor(s.row, s.column);
    screen.writeText(std::string(s.promptLength, 'P'));
    const Snapshot before = snapshot(screen);
    const std::string line = input.editLine();
    checkShownLine(line, before, screen);
  }
}

void readNumbers(TextScreen& screen, LineInput& input, NumberKind kind) {
  for (;;) {
    checkNumber(input.readNumber("f  / MHz : ", kind), kind);
    if (screen.cursorColumn() != 1) fail("cursor not at the start of a row after the number");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kSceneBytes) return 0;
  const Scene scene = sceneFrom(data);
  TextScreen screen;
  NoDisplay display(scene.keyboardRedirected);
  ByteKeys keys(std::string_view(reinterpret_cast<const char*>(data) + kSceneBytes, size - kSceneBytes), screen,
                scene.keyboardRedirected);
  Keyboard keyboard(screen, display, keys);
  LineInput input(screen, keyboard);
  setUp(screen, scene);
  try {
    if (scene.kind) {
      readNumbers(screen, input, *scene.kind);
    } else {
      editLines(screen, input, scene);
    }
  } catch (const ProgramError& error) {
    if (error.what() != std::string_view("Input past end of file")) {
      std::fprintf(stderr, "message: %s\n", error.what());
      fail("a message the line input does not raise");
    }
  } catch (const ProgramExit& exit) {
    if (exit.status != 0) fail("Ctrl+C or Ctrl+Break ended with a status other than 0");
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
