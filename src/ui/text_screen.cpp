/*
 * Keeps an in-memory text display with a cursor, a palette and a scrolling window. Text passes
 * character by character through putCharacter, which wraps by way of endLine; endLine either steps
 * down or scrolls the window. Cell writes meet in setCell, which raises the revision only on a
 * real change, while scrolling, palette changes and the mode switch raise it themselves. Cursor,
 * foreground and window moves leave it alone, so a renderer sees no new revision for them.
 */
#include "ui/text_screen.h"

#include <algorithm>

#include "ui/cp437.h"

namespace vextral {

namespace {

constexpr int kAttributes = 16;
constexpr int kGraphicsForeground = 15;
constexpr int kStartupForeground = 7;
constexpr std::int32_t kMaxComponent = 63;

constexpr std::int32_t packColour(std::int32_t red, std::int32_t green, std::int32_t blue) {
  return 65536 * blue + 256 * green + red;
}

bool validAttribute(int attribute) { return attribute >= 0 && attribute < kAttributes; }

bool validColour(std::int32_t colour) {
  const Rgb6 c = splitColour(colour);
  // Splitting drops the bits above the third byte, so repacking exposes them: 16777216 splits into
  // 0, 0, 0 and repacks to 0, which differs. The value 64 survives that test but fails on its red
  // component of 64.
  return colour >= 0 && colour == packColour(c.red, c.green, c.blue) && c.red <= kMaxComponent &&
         c.green <= kMaxComponent && c.blue <= kMaxComponent;
}

const Cell kBlank{};

}  // namespace

const std::array<std::int32_t, 16>& TextScreen::defaultPalette() {
  static constexpr std::array<std::int32_t, 16> kVga = {
      packColour(0, 0, 0),    packColour(0, 0, 42),   packColour(0, 42, 0),   packColour(0, 42, 42),
      packColour(42, 0, 0),   packColour(42, 0, 42),  packColour(42, 21, 0),  packColour(42, 42, 42),
      packColour(21, 21, 21), packColour(21, 21, 63), packColour(21, 63, 21), packColour(21, 63, 63),
      packColour(63, 21, 21), packColour(63, 21, 63), packColour(63, 63, 21), packColour(63, 63, 63),
  };
  return kVga;
}

TextScreen::TextScreen() : palette_(defaultPalette()), foreground_(kStartupForeground) {}

int TextScreen::rows() const { return mode_ == ScreenMode::Graphics ? kGraphicsRows : kStartupRows; }

void TextScreen::setGraphicsMode() {
  mode_ = ScreenMode::Graphics;
  for (auto& row : cells_) row.fill(kBlank);
  palette_ = defaultPalette();
  foreground_ = kGraphicsForeground;
  windowTop_ = 1;
  // The last row stays outside the window, so scrolling rows 1 to 29 leaves row 30 in place.
  windowBottom_ = kGraphicsRows - 1;
  cursorRow_ = 1;
  cursorColumn_ = 1;
  ++revision_;
}

void TextScreen::clearScreen() {
  // Goes through setCell, so clearing a screen that is already blank does not raise the revision.
  // The window, palette and foreground are kept.
  blankRows(1, rows());
  cursorRow_ = 1;
  cursorColumn_ = 1;
}

void TextScreen::setPalette(int attribute, std::int32_t colour) {
  if (!validAttribute(attribute) || !validColour(colour)) return;
  if (palette_[attribute] == colour) return;
  palette_[attribute] = colour;
  ++revision_;
}

std::int32_t TextScreen::palette(int attribute) const {
  return validAttribute(attribute) ? palette_[attribute] : 0;
}

void TextScreen::setColor(int attribute) {
  if (validAttribute(attribute)) foreground_ = attribute;
}

void TextScreen::setTextWindow(int top, int bottom) {
  // A refused window leaves the cursor where it was too; an accepted one moves it to the window's
  // first row.
  if (top < 1 || top > bottom || bottom > rows()) return;
  windowTop_ = top;
  windowBottom_ = bottom;
  cursorRow_ = top;
  cursorColumn_ = 1;
}

void TextScreen::moveCursor(int row, int column) {
  cursorRow_ = std::clamp(row, 1, rows());
  cursorColumn_ = std::clamp(column, 1, kColumns);
}

void TextScreen::writeLine(std::string_view text) {
  writeText(text);
  endLine();
}

void TextScreen::writeText(std::string_view text) {
  for (const char c : text) putCharacter(static_cast<std::uint8_t>(c));
}

void TextScreen::endLine() {
  cursorColumn_ = 1;
  // Only the window's bottom row scrolls. A cursor placed below the window by moveCursor goes down
  // row by row until the last row.
  if (cursorRow_ == windowBottom_) {
    scrollWindow();
  } else if (cursorRow_ < rows()) {
    ++cursorRow_;
  }
  // Below the window on the last row there is no next row to go to and no
  // window to move: the cursor stays on that row.
}

const Cell& TextScreen::cell(int row, int column) const {
  // The result is a reference, so blanks outside the screen come from a constant that outlives the
  // call.
  if (row < 1 || row > rows() || column < 1 || column > kColumns) return kBlank;
  return cells_[row - 1][column - 1];
}

std::string TextScreen::rowCharacters(int row) const {
  std::string out(kColumns, ' ');
  if (row < 1 || row > rows()) return out;
  std::transform(cells_[row - 1].begin(), cells_[row - 1].end(), out.begin(),
                 [](const Cell& c) { return static_cast<char>(c.ch); });
  return out;
}

std::string TextScreen::dumpText() const {
  std::string out;
  for (int row = 1; row <= rows(); ++row) {
    std::string text = rowCharacters(row);
    // Character 0 shows as a blank too.
    const auto last = text.find_last_not_of(std::string_view(" \0", 2));
    // A row with nothing but blanks finds no last character and becomes an empty line.
    text.resize(last == std::string::npos ? 0 : last + 1);
    out += cp437ToUtf8(text);
    out += '\n';
  }
  return out;
}

void TextScreen::putCharacter(std::uint8_t ch) {
  // The wrap waits for the next character. Writing 80 characters from column 1 leaves the cursor
  // at column 81 without scrolling; writeLine then moves down one row, not two.
  if (cursorColumn_ > kColumns) endLine();
  setCell(cursorRow_, cursorColumn_, Cell{ch, static_cast<std::uint8_t>(foreground_)});
  ++cursorColumn_;
}

void TextScreen::setCell(int row, int column, Cell value) {
  // No range check is made here: callers must pass a row and column that lie on the screen.
  Cell& target = cells_[row - 1][column - 1];
  if (target == value) return;
  target = value;
  ++revision_;
}

void TextScreen::blankRows(int first, int last) {
  for (int row = first; row <= last; ++row) {
    for (int column = 1; column <= kColumns; ++column) setCell(row, column, kBlank);
  }
}

void TextScreen::scrollWindow() {
  const auto top = cells_.begin() + (windowTop_ - 1);
  // The window's last row counted from 1 is also the index just past it counted from 0: rows 1 to
  // 29 are indexes 0 to 28, ending at 29.
  const auto bottom = cells_.begin() + windowBottom_;
  if (std::any_of(top, bottom, [](const auto& row) {
        return std::any_of(row.begin(), row.end(), [](const Cell& c) { return c != kBlank; });
      })) {
    // The top row is carried round to the bottom, where the blankRows call below erases it. An
    // entirely blank window skips this, so scrolling it leaves the revision unchanged.
    std::rotate(top, top + 1, bottom);
    ++revision_;
  }
  blankRows(windowBottom_, windowBottom_);
}

}  // namespace vextral
