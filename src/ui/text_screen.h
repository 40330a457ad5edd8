#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vextral {

enum class ScreenMode { StartupText, Graphics };

// A palette colour's 6-bit components, 0-63 each.
struct Rgb6 {
  int red = 0;
  int green = 0;
  int blue = 0;
  bool operator==(const Rgb6&) const = default;
};

// Splits a colour value 65536 * blue + 256 * green + red.
constexpr Rgb6 splitColour(std::int32_t colour) {
  return {colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF};
}

// A blank cell is a space in attribute 0, the background.
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0;
  bool operator==(const Cell&) const = default;
};

// The display as the program sees it: cells of character and foreground
// attribute, a 16-entry palette of packed 6-bit colours, the foreground, the
// cursor (column 81 is a pending wrap) and the text window that scrolls.
// It draws nothing; a Display renders it. Rows and columns are 1-based.
//
// The program passes only positions, attributes and colours that are valid;
// anything else is kept harmless: positions are clamped onto the screen, an
// unknown attribute or a colour with a component outside 0-63 is ignored, a
// text window that does not fit the screen is ignored, and reading outside
// the screen gives blanks.
class TextScreen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kGraphicsRows = 30;
  static constexpr int kStartupRows = 25;
  static constexpr int kMaxRows = kGraphicsRows;

  // The start-up text screen: 80 x 25, blank, default palette, attribute 7.
  TextScreen();

  void setGraphicsMode();
  void clearScreen();
  void setPalette(int attribute, std::int32_t colour);  // 65536*b + 256*g + r
  void setColor(int attribute);
  void setTextWindow(int top, int bottom);
  void moveCursor(int row, int column);
  void writeLine(std::string_view text);
  void writeText(std::string_view text);
  void endLine();

  ScreenMode mode() const { return mode_; }
  int rows() const;  // 30 on the graphics screen, 25 on the start-up screen
  const Cell& cell(int row, int column) const;
  std::int32_t palette(int attribute) const;  // 0 for an unknown attribute
  int foreground() const { return foreground_; }
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  int windowTop() const { return windowTop_; }
  int windowBottom() const { return windowBottom_; }

  // Bumped by every change of cells, palette or mode, so a renderer can tell
  // whether there is anything new to draw.
  std::uint64_t revision() const { return revision_; }

  // The characters of one row, 8-bit, all 80 columns.
  std::string rowCharacters(int row) const;
  // The screen as text: one line per row in UTF-8 (code page 437 glyphs),
  // trailing blanks removed, each line ended by "\n".
  std::string dumpText() const;

  static const std::array<std::int32_t, 16>& defaultPalette();

 private:
  void putCharacter(std::uint8_t ch);
  void setCell(int row, int column, Cell value);
  void blankRows(int first, int last);
  void scrollWindow();

  ScreenMode mode_ = ScreenMode::StartupText;
  std::array<std::array<Cell, kColumns>, kMaxRows> cells_{};
  std::array<std::int32_t, 16> palette_{};
  int foreground_ = 7;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  int windowTop_ = 1;
  int windowBottom_ = kStartupRows - 1;
  std::uint64_t revision_ = 0;
};

}  // namespace vextral
