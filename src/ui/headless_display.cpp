/*
 * Writes the status line to a stream when its text changes.
 */
#include "ui/headless_display.h"

#include "ui/panel_frame.h"

namespace vextral {

HeadlessDisplay::HeadlessDisplay(std::ostream& status) : status_(status) {}

void HeadlessDisplay::present(const PanelFrame& frame) {
  if (!frame.portLine && frame.notice.empty()) return;
  const std::string line = frame.statusLine();
  // An unset written_ equals no string, so even an empty first line is written.
  if (written_ == line) return;
  written_ = line;
  status_ << line << '\n' << std::flush;
}

}  // namespace vextral
