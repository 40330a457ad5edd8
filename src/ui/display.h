#pragma once

#include <string_view>

namespace vextral {

class TextScreen;

// Draws the screen model somewhere: a terminal, a window, or nowhere.
class Display {
 public:
  virtual ~Display() = default;

  // Shows the screen as it stands; called when the program turns to the
  // keyboard and the screen has changed.
  virtual void present(const TextScreen& screen) = 0;

  virtual void bell() = 0;

  // The one-line description of the parallel port in use, shown outside the
  // program's own screen.
  virtual void showPortStatus(std::string_view description) = 0;

  // The one-line view of what the chip holds after the last burst, shown
  // outside the program's screen, under the port description, where there
  // is room for it.
  virtual void showChipView(std::string_view line) = 0;

  // True when the screen output is not an operator's display.
  virtual bool isRedirected() const = 0;

  // False while the operator cannot see the program's screen (a terminal
  // too small for it): then nothing may change it from elsewhere either.
  virtual bool showsScreen() const { return true; }
};

}  // namespace vextral
