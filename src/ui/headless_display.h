#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "ui/display.h"

namespace vextral {

// The display when standard output is not a terminal: nothing is drawn while
// the program runs (its screen is written out as text at the end), the
// bell is silent and the chip view is not shown. The port description goes to a separate stream, once at
// start and again whenever it changes.
class HeadlessDisplay final : public Display {
 public:
  explicit HeadlessDisplay(std::ostream& status);

  // Nothing to draw on: the screen model itself is the output.
  void present(const TextScreen&) override {}
  void bell() override {}
  void showPortStatus(std::string_view description) override;
  // A script's error output gets no line per burst.
  void showChipView(std::string_view) override {}
  bool isRedirected() const override { return true; }

 private:
  std::ostream& status_;
  std::optional<std::string> shownStatus_;
};

}  // namespace vextral
