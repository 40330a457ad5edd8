#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/terminal/terminal_colours.h"

namespace vextral {

class TextScreen;

// One character cell of the terminal as drawn.
struct FrameCell {
  char32_t glyph = U' ';
  TerminalColour foreground;
  TerminalColour background;
  bool operator==(const FrameCell&) const = default;
};

// Everything the terminal shows, cell by cell; rows and columns 0-based.
// The empty frame stands for a terminal whose contents are unknown.
class TerminalFrame {
 public:
  TerminalFrame() = default;
  TerminalFrame(int rows, int columns, const FrameCell& fill);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  const FrameCell& at(int row, int column) const { return cells_[index(row, column)]; }
  FrameCell& at(int row, int column) { return cells_[index(row, column)]; }

  // Writes text from a cell on, cut at the right edge.
  void put(int row, int column, std::u32string_view text, TerminalColour foreground, TerminalColour background);

  bool operator==(const TerminalFrame&) const = default;

 private:
  std::size_t index(int row, int column) const { return static_cast<std::size_t>(row * columns_ + column); }

  int rows_ = 0;
  int columns_ = 0;
  std::vector<FrameCell> cells_;
};

// The terminal's picture of the screen: its grid at the top left, every
// other cell in the background (attribute 0), and the port description in
// attribute 8 on the row below the 80 x 30 grid, or over the grid's last row
// while that row is blank when the terminal has no row to spare. The chip
// view goes in attribute 7 on the row under the port description when the
// terminal has that row (32 rows or more). A terminal smaller than the grid
// shows only the tooSmallMessage, in its own colours; unicode says whether
// the terminal's locale takes more than ASCII.
TerminalFrame composeFrame(const TextScreen& screen, int rows, int columns, std::u32string_view portStatus,
                           const ColourMap& colours, bool unicode, std::u32string_view chipView = {});

// Whether the screen's grid fits a terminal of this size.
bool gridFits(const TextScreen& screen, int rows, int columns);

// What a terminal too small for the grid shows: the size it needs and has,
// how to go on or get out, and that the window needs no resize; as lines of
// at most columns characters, broken between words, and no more than rows
// lines.
std::vector<std::u32string> tooSmallMessage(int neededColumns, int neededRows, int columns, int rows, bool unicode);

// The cells (row, column) where next differs from previous: all of them
// when the sizes differ, as then nothing on the terminal can be relied on.
std::vector<std::pair<int, int>> changedCells(const TerminalFrame& previous, const TerminalFrame& next);

}  // namespace vextral
