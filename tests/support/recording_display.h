#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/display.h"
#include "ui/panel_frame.h"
#include "ui/text_screen.h"

namespace vextral::test {

// Keeps what the program showed: every frame's grid as text with the screen
// it was on, how often and which revision of the screen was presented, the
// bells, and each new status line and chip view line.
class RecordingDisplay final : public Display {
 public:
  struct Frame {
    ScreenMode mode;
    std::string text;
  };

  void present(const PanelFrame& frame) override {
    ++presents;
    presentedRevision = frame.grid.revision();
    lastFrame = frame.grid.dumpText();
    frames.push_back({frame.grid.mode(), lastFrame});
    bells += frame.bells;
    if ((frame.portLine || !frame.notice.empty()) &&
        (portStatus.empty() || portStatus.back() != frame.statusLine())) {
      portStatus.push_back(frame.statusLine());
    }
    if (!frame.chipView.empty() && (chipView.empty() || chipView.back() != frame.chipView)) {
      chipView.push_back(frame.chipView);
    }
  }
  bool isRedirected() const override { return redirected; }

  std::string lastPortStatus() const { return portStatus.empty() ? std::string{} : portStatus.back(); }

  // The first frame whose text holds the needle, or nullptr.
  const Frame* frameWith(std::string_view needle) const {
    for (const Frame& frame : frames) {
      if (frame.text.find(needle) != std::string::npos) return &frame;
    }
    return nullptr;
  }

  std::size_t presents = 0;
  std::uint64_t presentedRevision = 0;
  std::string lastFrame;
  std::vector<Frame> frames;
  std::size_t bells = 0;
  std::vector<std::string> portStatus;
  std::vector<std::string> chipView;
  bool redirected = false;
};

}  // namespace vextral::test
