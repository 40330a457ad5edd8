#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/text_screen.h"

namespace vextral {

class Display;

// Everything a display shows, as one value: the program's 80 x 30 grid, the
// status line under it, the chip view under that, and the bells rung since
// the frame before. The revision grows with every change to any of them.
struct PanelFrame {
  TextScreen grid;
  // The port in use, and the remote endpoints' state; nothing until the
  // port has been described.
  std::optional<std::string> portLine;
  // A short note for the operator after the port line; empty for none.
  std::string notice;
  // What the chip holds after the last burst; empty before the first.
  std::string chipView;
  std::uint32_t bells = 0;
  std::uint64_t revision = 0;

  // The status line as shown: the port line, with the notice after it; the
  // notice alone before the port has been described.
  std::string statusLine() const {
    const std::string port = portLine.value_or("");
    if (notice.empty()) return port;
    return port.empty() ? notice : port + "; " + notice;
  }
};

// The one way out to the display. What is shown outside the grid is kept
// here; the grid is the screen model. Changes collect until the program next
// turns to the keyboard, and then go to the display in one frame, so a burst
// that rewrites fields and the chip view is shown once, whole.
class FramePresenter {
 public:
  FramePresenter(const TextScreen& screen, Display& display);

  void setPortLine(std::string_view line);
  void setNotice(std::string_view notice);
  void setChipView(std::string_view line);
  void ringBell();

  // One present when anything has changed since the last.
  void presentIfChanged();

  // True when the display is not an operator's.
  bool isRedirected() const;

 private:
  void changed() { dirty_ = true; }

  const TextScreen& screen_;
  Display& display_;
  PanelFrame frame_;
  std::uint64_t presentedGrid_ = ~std::uint64_t{0};
  bool dirty_ = false;
};

}  // namespace vextral
