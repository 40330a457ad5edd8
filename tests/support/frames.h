#pragma once

#include "ui/panel_frame.h"
#include "ui/text_screen.h"

namespace vextral::test {

// A frame of the grid alone, as a display is given it.
inline PanelFrame frameOf(const TextScreen& grid) {
  PanelFrame frame;
  frame.grid = grid;
  return frame;
}

}  // namespace vextral::test
