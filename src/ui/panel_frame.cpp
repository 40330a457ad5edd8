/*
 * Gathers changes to the texts and bells under a dirty flag, tracks the grid by its revision
 * number, and hands the display one combined frame on request.
 */
#include "ui/panel_frame.h"

#include "ui/display.h"

namespace vextral {

FramePresenter::FramePresenter(const TextScreen& screen, Display& display) : screen_(screen), display_(display) {}

void FramePresenter::setPortLine(std::string_view line) {
  // An unset port line equals no string, so a first empty line still counts as a change.
  if (frame_.portLine == line) return;
  frame_.portLine = line;
  changed();
}

void FramePresenter::setNotice(std::string_view notice) {
  if (frame_.notice == notice) return;
  frame_.notice = notice;
  changed();
}

void FramePresenter::setChipView(std::string_view line) {
  if (frame_.chipView == line) return;
  frame_.chipView = line;
  changed();
}

void FramePresenter::ringBell() {
  ++frame_.bells;
  changed();
}

void FramePresenter::presentIfChanged() {
  if (!dirty_ && screen_.revision() == presentedGrid_) return;
  frame_.grid = screen_;
  ++frame_.revision;
  display_.present(frame_);
  presentedGrid_ = screen_.revision();
  // Reset only after present returns, so each frame carries just the bells rung since the one
  // before.
  frame_.bells = 0;
  dirty_ = false;
}

bool FramePresenter::isRedirected() const { return display_.isRedirected(); }

}  // namespace vextral
