#include "ui/headless_display.h"

namespace vextral {

HeadlessDisplay::HeadlessDisplay(std::ostream& status) : status_(status) {}

void HeadlessDisplay::showPortStatus(std::string_view description) {
  if (shownStatus_ == description) return;
  shownStatus_ = std::string(description);
  status_ << description << '\n' << std::flush;
}

}  // namespace vextral
