#pragma once

namespace vextral {

struct PanelFrame;

// Draws the panel's frames somewhere: a terminal, a window, or nowhere.
class Display {
 public:
  virtual ~Display() = default;

  // Shows the frame: its grid, its status line and chip view outside the
  // grid where there is room, and its bells. Called when the program turns
  // to the keyboard and something has changed.
  virtual void present(const PanelFrame& frame) = 0;

  // True when the screen output is not an operator's display.
  virtual bool isRedirected() const = 0;

  // False while the operator cannot see the program's screen (a terminal
  // too small for it): then nothing may change it from elsewhere either.
  virtual bool showsScreen() const { return true; }
};

}  // namespace vextral
