/*
 * Builds the full picture a terminal should show from a text screen, and works out which cells
 * differ from an earlier picture. composeFrame first asks gridFits; a terminal that is too small
 * gets the lines of tooSmallMessage instead of the grid. Otherwise the grid is copied cell by cell
 * and the port and chip lines are then laid over the result with put. Nothing is sent to a
 * terminal here: changedCells compares two finished frames. Screen rows and columns count from 1
 * and frame ones from 0, so indexes shift by one between them.
 */
#include "ui/terminal/terminal_frame.h"

#include <algorithm>
#include <array>

#include "ui/cp437.h"
#include "ui/text_screen.h"

namespace vextral {
namespace {

// The port description goes on the first row below the full 80 x 30 grid.
constexpr int kStatusRow = TextScreen::kGraphicsRows;
constexpr int kStatusAttribute = 8;
constexpr int kChipViewRow = kStatusRow + 1;
constexpr int kChipViewAttribute = 7;

// Character 0 and 0xff have no visible shape in code page 437, so a row filled with them looks as
// empty as one of spaces.
bool isBlankCharacter(std::uint8_t ch) { return ch == ' ' || ch == 0 || ch == 0xff; }

bool isBlankRow(const TextScreen& screen, int row) {
  for (int column = 1; column <= TextScreen::kColumns; ++column) {
    if (!isBlankCharacter(screen.cell(row, column).ch)) return false;
  }
  return true;
}

std::u32string widened(const std::string& ascii) { return std::u32string(ascii.begin(), ascii.end()); }

}  // namespace

TerminalFrame::TerminalFrame(int rows, int columns, const FrameCell& fill)
    : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns), fill) {}

void TerminalFrame::put(int row, int column, std::u32string_view text, TerminalColour foreground,
                        TerminalColour background) {
  // A row outside the frame is ignored, but a negative column is not caught: callers must pass
  // column 0 or more.
  if (row < 0 || row >= rows_) return;
  for (char32_t glyph : text) {
    if (column >= columns_) break;
    at(row, column++) = FrameCell{glyph, foreground, background};
  }
}

bool gridFits(const TextScreen& screen, int rows, int columns) {
  // The height needed depends on the screen's mode, so an 80 x 28 terminal fits the 25-row
  // start-up screen and stops fitting once the screen switches to 30 rows.
  return rows >= screen.rows() && columns >= TextScreen::kColumns;
}

std::vector<std::u32string> tooSmallMessage(int neededColumns, int neededRows, int columns, int rows, bool unicode) {
  const std::u32string by = unicode ? U" \u00d7 " : U" x ";
  const auto size = [&by](int width, int height) {
    return widened(std::to_string(width)) + by + widened(std::to_string(height));
  };
  // A size is one word: it is never broken.
  const std::vector<std::vector<std::u32string>> paragraphs = {
      {U"Vextral", U"needs", U"a", U"terminal", U"of", U"at", U"least", size(neededColumns, neededRows),
       U"(now " + size(columns, rows) + U")."},
      {U"Make", U"it", U"larger", U"to", U"go", U"on,", U"or", U"press", U"Ctrl+C", U"to", U"quit", U"without",
       U"saving."},
      {U"vextral", U"--window", U"needs", U"no", U"resize."},
  };
  std::vector<std::u32string> lines;
  // A width of 0 would keep the cutting loop below running forever, as it would remove nothing
  // from the line.
  const auto width = static_cast<std::size_t>(std::max(columns, 1));
  for (const auto& words : paragraphs) {
    std::u32string line;
    for (const std::u32string& next : words) {
      // The 1 is the joining space. At width 20, "Vextral needs a" has 15 characters and
      // "terminal" 8; 15 + 1 + 8 = 24 is too wide, so the line is closed there.
      if (!line.empty() && line.size() + 1 + next.size() > width) {
        lines.push_back(std::move(line));
        line.clear();
      }
      if (!line.empty()) line += U' ';
      line += next;
      // A word wider than the terminal is cut by force. At width 5 "Vextral" gives the line
      // "Vextr", and "al" stays to start the next one.
      while (line.size() > width) {
        lines.push_back(line.substr(0, width));
        line.erase(0, width);
      }
    }
    if (!line.empty()) lines.push_back(std::move(line));
  }
  if (lines.size() > static_cast<std::size_t>(std::max(rows, 0))) lines.resize(static_cast<std::size_t>(std::max(rows, 0)));
  return lines;
}

TerminalFrame composeFrame(const TextScreen& screen, int rows, int columns, std::u32string_view portStatus,
                           const ColourMap& colours, bool unicode, std::u32string_view chipView) {
  const int gridRows = screen.rows();
  if (!gridFits(screen, rows, columns)) {
    TerminalFrame frame(rows, columns, FrameCell{});
    const auto lines = tooSmallMessage(TextScreen::kColumns, gridRows, columns, rows, unicode);
    for (std::size_t row = 0; row < lines.size(); ++row) frame.put(static_cast<int>(row), 0, lines[row], {}, {});
    return frame;
  }

  // Resolved once per attribute, as finding a nearest colour is a search.
  std::array<TerminalColour, 16> foregrounds;
  for (int attribute = 0; attribute < 16; ++attribute) {
    foregrounds[static_cast<std::size_t>(attribute)] = colours.foreground(attribute, screen.palette(attribute));
  }
  const TerminalColour background = colours.background(0, screen.palette(0));
  TerminalFrame frame(rows, columns, FrameCell{U' ', foregrounds[0], background});
  // Blanks keep their attribute too: text with its spaces then goes out in
  // one colour, not switching at every gap.
  for (int row = 1; row <= gridRows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      const Cell& cell = screen.cell(row, column);
      frame.at(row - 1, column - 1) = FrameCell{cp437ToUnicode(cell.ch), foregrounds[cell.attr & 15u], background};
    }
  }

  // With 30 rows the status lands on frame row 29, the grid's last row, and needs that row blank;
  // with 31 it lands on row 30, below the grid. The 25-row screen in a 28-row terminal has it on
  // row 27, also clear of the grid.
  const int statusRow = std::min(rows - 1, kStatusRow);
  if (statusRow >= gridRows || isBlankRow(screen, statusRow + 1)) {
    frame.put(statusRow, 0, portStatus, foregrounds[kStatusAttribute], background);
  }
  if (kChipViewRow < rows) frame.put(kChipViewRow, 0, chipView, foregrounds[kChipViewAttribute], background);
  return frame;
}

std::vector<std::pair<int, int>> changedCells(const TerminalFrame& previous, const TerminalFrame& next) {
  const bool sameSize = previous.rows() == next.rows() && previous.columns() == next.columns();
  std::vector<std::pair<int, int>> changed;
  for (int row = 0; row < next.rows(); ++row) {
    for (int column = 0; column < next.columns(); ++column) {
      // The size test must come first: with different sizes, previous.at could index past the end
      // of its cells.
      if (!sameSize || !(previous.at(row, column) == next.at(row, column))) changed.emplace_back(row, column);
    }
  }
  return changed;
}

}  // namespace vextral
