#include "ui/window/screen_renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/text_screen.h"

namespace vextral {
namespace {

constexpr std::uint32_t kBlackPixel = 0xFF000000;

std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return 0xFF000000 | r << 16 | g << 8 | b; }

// Red in the high byte, as the window's pixel format wants it; the
// components themselves come from paletteRgb.
TEST(PaletteColours, PackAsOpaqueArgbWithRedHighest) {
  EXPECT_EQ(argbOfColour(13 | 42 << 8 | 63 << 16), rgb(53, 170, 255));
  EXPECT_EQ(argbOfColour(0), kBlackPixel);
}

// Glyphs whose pixels can be checked: 'X' has only its leftmost and
// rightmost columns set on every row, every other character is blank.
class RenderedScreen : public ::testing::Test {
 protected:
  RenderedScreen() : canvas_(kCanvasPixels, 0x12345678) {
    glyphs_['X'].fill(0x81);
    screen_.setGraphicsMode();
  }

  void render() { renderScreen(screen_, glyphs_, canvas_); }
  std::uint32_t pixel(int x, int y) const { return canvas_[std::size_t(y) * kCanvasWidth + x]; }

  // Checks the 8 x 16 cell at a 1-based row and column of the picture
  // (topRow: the picture row where text row 1 begins).
  void expectX(int row, int column, std::uint32_t foreground, std::uint32_t background, int topRow = 0) {
    const int left = (column - 1) * 8;
    const int top = topRow + (row - 1) * 16;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        const std::uint32_t expected = (x == 0 || x == 7) ? foreground : background;
        ASSERT_EQ(pixel(left + x, top + y), expected) << "cell " << row << "," << column << " pixel " << x << "," << y;
      }
    }
  }

  TextScreen screen_;
  CodePageGlyphs glyphs_{};
  std::vector<std::uint32_t> canvas_;
};

TEST_F(RenderedScreen, EachCellShowsItsGlyphInItsAttributeOnAttributeZero) {
  screen_.setPalette(0, 2621440);
  screen_.setColor(14);
  screen_.setPalette(14, 12850);
  screen_.moveCursor(4, 10);
  screen_.writeLine("X");
  screen_.setColor(7);
  screen_.moveCursor(30, 80);
  screen_.writeText("X");
  render();
  expectX(4, 10, rgb(202, 202, 0), rgb(0, 0, 162));
  expectX(30, 80, rgb(170, 170, 170), rgb(0, 0, 162));
  EXPECT_EQ(pixel(0, 0), rgb(0, 0, 162));
  EXPECT_EQ(pixel(639, 479), rgb(170, 170, 170));
}

TEST_F(RenderedScreen, APaletteChangeRecoloursWhatIsAlreadyOnTheScreen) {
  screen_.moveCursor(10, 20);
  screen_.writeLine("X");  // foreground 15 after the mode switch
  render();
  expectX(10, 20, rgb(255, 255, 255), kBlackPixel);

  screen_.setPalette(15, 12850);
  screen_.setPalette(0, 2621440);
  render();
  expectX(10, 20, rgb(202, 202, 0), rgb(0, 0, 162));
}

TEST_F(RenderedScreen, TheStartUpScreenSitsInTheMiddleOfThePictureOnBlack) {
  TextScreen startup;
  startup.moveCursor(1, 1);
  startup.writeLine("X");
  startup.moveCursor(25, 80);
  startup.writeText("X");
  renderScreen(startup, glyphs_, canvas_);
  constexpr int kTop = (480 - 25 * 16) / 2;
  expectX(1, 1, rgb(170, 170, 170), kBlackPixel, kTop);
  expectX(25, 80, rgb(170, 170, 170), kBlackPixel, kTop);
  for (int y : {0, kTop - 1, kTop + 400, 479}) EXPECT_EQ(pixel(0, y), kBlackPixel) << "row " << y;
}

TEST_F(RenderedScreen, TheGraphicsScreenAfterTheStartUpScreenLeavesNoBandBehind) {
  TextScreen startup;
  renderScreen(startup, glyphs_, canvas_);
  screen_.setPalette(0, 2621440);
  render();
  EXPECT_EQ(pixel(0, 0), rgb(0, 0, 162));
  EXPECT_EQ(pixel(0, 479), rgb(0, 0, 162));
}

TEST_F(RenderedScreen, RenderingTheScreenLeavesTheStatusLineAlone) {
  renderStatusLine("X", glyphs_, canvas_);
  render();
  EXPECT_EQ(pixel(0, 480), rgb(85, 85, 85));
}

class StatusLine : public ::testing::Test {
 protected:
  StatusLine() : canvas_(kCanvasPixels, 0x12345678) {
    for (int ch = 0; ch < 256; ++ch) glyphs_[ch].fill(static_cast<std::uint8_t>(ch));
  }

  // The character a status cell shows: each test glyph's rows are its code.
  int characterAt(int column) const {
    int bits = 0;
    for (int x = 0; x < 8; ++x) {
      if (canvas_[std::size_t(kPictureHeight + 5) * kCanvasWidth + column * 8 + x] != kBlackPixel) bits |= 0x80 >> x;
    }
    return bits;
  }

  CodePageGlyphs glyphs_{};
  std::vector<std::uint32_t> canvas_;
};

TEST_F(StatusLine, IsDrawnInDarkGreyOnBlackBelowThePicture) {
  renderStatusLine("\xFF", glyphs_, canvas_);  // not UTF-8: shown as "?"
  EXPECT_EQ(characterAt(0), '?');
  const std::uint32_t dot = canvas_[std::size_t(kPictureHeight) * kCanvasWidth + 2];  // '?' = 0x3F, bit 5 set
  EXPECT_EQ(dot, rgb(85, 85, 85));
  EXPECT_EQ(canvas_[std::size_t(kPictureHeight) * kCanvasWidth], kBlackPixel);
  EXPECT_EQ(canvas_[std::size_t(kPictureHeight - 1) * kCanvasWidth], 0x12345678u);
}

TEST_F(StatusLine, ShowsUtf8InCodePage437AndWhatItLacksAsQuestionMarks) {
  renderStatusLine("p\xC3\xA9 \xE2\x80\xA6\xE2\x96\x88", glyphs_, canvas_);  // "pé …█"
  EXPECT_EQ(characterAt(0), 'p');
  EXPECT_EQ(characterAt(1), 0x82);  // é
  EXPECT_EQ(characterAt(2), ' ');
  EXPECT_EQ(characterAt(3), '?');   // the ellipsis is not in code page 437
  EXPECT_EQ(characterAt(4), 0xDB);  // full block
  EXPECT_EQ(characterAt(5), ' ');
}

TEST_F(StatusLine, IsCutAtEightyCharactersAndBlankedBehindItsText) {
  renderStatusLine(std::string(90, 'A'), glyphs_, canvas_);
  EXPECT_EQ(characterAt(79), 'A');
  renderStatusLine("B", glyphs_, canvas_);
  EXPECT_EQ(characterAt(0), 'B');
  EXPECT_EQ(characterAt(1), ' ');
  EXPECT_EQ(characterAt(79), ' ');
}

}  // namespace
}  // namespace vextral
