/*
 * Checks the display used without a screen, which writes a status line to a stream and drops the
 * rest of the frame. Each test presents one or more frames and compares the whole stream, so a
 * missing or repeated line shows up. The status joins the port line and the notice, and is written
 * when it differs from the last one.
 */
#include "ui/headless_display.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ui/panel_frame.h"
#include "ui/text_screen.h"

namespace vextral {
namespace {

PanelFrame withPortLine(std::string line) {
  PanelFrame frame;
  frame.portLine = std::move(line);
  return frame;
}

TEST(HeadlessDisplay, PortStatusIsWrittenAtStartAndOnEachChange) {
  std::ostringstream status;
  HeadlessDisplay display(status);
  display.present(withPortLine("simulated port"));
  display.present(withPortLine("simulated port"));
  display.present(withPortLine("/dev/parport0"));
  // Going back to an earlier line is a change as well, so four frames give three lines.
  display.present(withPortLine("simulated port"));
  EXPECT_EQ(status.str(), "simulated port\n/dev/parport0\nsimulated port\n");
}

TEST(HeadlessDisplay, EvenAnEmptyFirstStatusIsShown) {
  std::ostringstream status;
  HeadlessDisplay display(status);
  // A port line that is set but empty gives a bare newline. The frame of the next test, which sets
  // none, gives nothing.
  display.present(withPortLine(""));
  EXPECT_EQ(status.str(), "\n");
}

TEST(HeadlessDisplay, IsRedirectedAndWritesNothingForScreenOrBell) {
  std::ostringstream status;
  HeadlessDisplay display(status);
  PanelFrame frame;
  frame.grid.writeLine("text");
  frame.bells = 1;
  frame.chipView = "FTW";
  display.present(frame);
  EXPECT_TRUE(display.isRedirected());
  EXPECT_EQ(status.str(), "");
}

TEST(HeadlessDisplay, TheNoticeFollowsThePortLine) {
  std::ostringstream status;
  HeadlessDisplay display(status);
  PanelFrame frame = withPortLine("simulated port");
  display.present(frame);
  frame.notice = "note";
  display.present(frame);
  EXPECT_EQ(status.str(), "simulated port\nsimulated port; note\n");
}

TEST(HeadlessDisplay, ANoticeBeforeThePortLineIsWrittenAlone) {
  std::ostringstream status;
  HeadlessDisplay display(status);
  PanelFrame frame;
  frame.notice = "vextral.dat: not found";
  display.present(frame);
  // The notice is repeated when the port line arrives, because the joined status has changed.
  frame.portLine = "simulated port";
  display.present(frame);
  EXPECT_EQ(status.str(), "vextral.dat: not found\nsimulated port; vextral.dat: not found\n");
}

}  // namespace
}  // namespace vextral
