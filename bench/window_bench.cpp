#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ui/panel_frame.h"
#include "ui/text_screen.h"
#include "ui/window/screen_renderer.h"
#include "ui/window/window_display.h"

namespace vextral {
namespace {

// A screen as full as the main screen gets: every cell written.
TextScreen fullScreen() {
  TextScreen screen;
  screen.setGraphicsMode();
  screen.setPalette(0, 2621440);
  screen.setTextWindow(1, TextScreen::kGraphicsRows);
  for (int row = 1; row < TextScreen::kGraphicsRows; ++row) {
    screen.setColor(row % 16);
    screen.moveCursor(row, 1);
    screen.writeText(std::string(TextScreen::kColumns, static_cast<char>('0' + row % 64)));
  }
  return screen;
}

// The picture of one frame, from the model and the palette.
void BM_RenderFrame(benchmark::State& state) {
  const TextScreen screen = fullScreen();
  const CodePageGlyphs glyphs = loadCodePageGlyphs(standardFontPaths());
  std::vector<std::uint32_t> canvas(kCanvasPixels);
  for (auto _ : state) {
    renderScreen(screen, glyphs, canvas);
    benchmark::DoNotOptimize(canvas.data());
  }
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMicrosecond);

// A key's frame in the window: the picture, its upload and the scaled copy
// into the window (SDL's headless driver), at scale 2. It has to fit well
// inside one display refresh (16.7 ms at 60 Hz).
void BM_PresentChangedScreen(benchmark::State& state) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  WindowOptions options;
  options.scale = 2;
  WindowDisplay window(options);
  PanelFrame frame;
  frame.grid = fullScreen();
  int colour = 0;
  for (auto _ : state) {
    frame.grid.setPalette(1, colour++ & 0x3F);  // a change, so the frame is drawn
    window.present(frame);
  }
}
BENCHMARK(BM_PresentChangedScreen)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vextral
