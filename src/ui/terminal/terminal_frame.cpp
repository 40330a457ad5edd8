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

bool isBlankCharacter(std::uint8_t ch) { return ch == ' ' || ch == 0 || ch == 0xff; }

bool isBlankRow(const TextScreen& screen, int row) {
  for (int column = 1; column <= TextScreen::kColumns; ++column) {
    if (!isBlankCharacter(screen.cell(row, column).ch)) return false;
  }
  return true;
}

std::u32string asciiToU32(const std::string& text) { return std::u32string(text.begin(), text.end()); }

}  // namespace

TerminalFrame::TerminalFrame(int rows, int columns, const FrameCell& fill)
    : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns), fill) {}

void TerminalFrame::put(int row, int column, std::u32string_view text, TerminalColour foreground,
                        TerminalColour background) {
  if (row < 0 || row >= rows_) return;
  for (char32_t glyph : text) {
    if (column >= columns_) break;
    at(row, column++) = FrameCell{glyph, foreground, background};
  }
}

std::u32string tooSmallMessage(int neededColumns, int neededRows, int columns, int rows) {
  return asciiToU32("Vextral needs a terminal of at least " + std::to_string(neededColumns)) + U" \u00d7 " +
         asciiToU32(std::to_string(neededRows) + " (now " + std::to_string(columns)) + U" \u00d7 " +
         asciiToU32(std::to_string(rows) + ")");
}

TerminalFrame composeFrame(const TextScreen& screen, int rows, int columns, std::u32string_view portStatus,
                           const ColourMap& colours, std::u32string_view chipView) {
  const int gridRows = screen.rows();
  if (rows < gridRows || columns < TextScreen::kColumns) {
    TerminalFrame frame(rows, columns, FrameCell{});
    frame.put(0, 0, tooSmallMessage(TextScreen::kColumns, gridRows, columns, rows), {}, {});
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
      if (!sameSize || !(previous.at(row, column) == next.at(row, column))) changed.emplace_back(row, column);
    }
  }
  return changed;
}

}  // namespace vextral
