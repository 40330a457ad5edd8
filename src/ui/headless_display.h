#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "ui/display.h"

namespace vextral {

// The display when standard output is not a terminal: nothing is drawn while
// the program runs (its screen is written out as text at the end), the
// bell is silent and the chip view is not shown. The status line goes to a
// separate stream, once at start and again whenever it changes.
class HeadlessDisplay final : public Display {
 public:
  explicit HeadlessDisplay(std::ostream& status);

  // The screen model itself is the output; a script's error output gets no
  // line per burst.
  void present(const PanelFrame& frame) override;
  bool isRedirected() const override { return true; }

 private:
  std::ostream& status_;
  std::optional<std::string> written_;
};

}  // namespace vextral
