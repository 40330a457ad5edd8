#include "ui/headless_display.h"

#include <gtest/gtest.h>

#include <sstream>

#include "ui/text_screen.h"

namespace vextral {
namespace {

TEST(HeadlessDisplay, PortStatusIsWrittenAtStartAndOnEachChange) {
  std::ostringstream status;
  HeadlessDisplay display(status);
  display.showPortStatus("simulated port");
  display.showPortStatus("simulated port");
  display.showPortStatus("/dev/parport0");
  display.showPortStatus("simulated port");
  EXPECT_EQ(status.str(), "simulated port\n/dev/parport0\nsimulated port\n");
}

TEST(HeadlessDisplay, EvenAnEmptyFirstStatusIsShown) {
  std::ostringstream status;
  HeadlessDisplay display(status);
  display.showPortStatus("");
  EXPECT_EQ(status.str(), "\n");
}

TEST(HeadlessDisplay, IsRedirectedAndWritesNothingForScreenOrBell) {
  std::ostringstream status;
  HeadlessDisplay display(status);
  TextScreen screen;
  screen.writeLine("text");
  display.present(screen);
  display.bell();
  EXPECT_TRUE(display.isRedirected());
  EXPECT_EQ(status.str(), "");
}

}  // namespace
}  // namespace vextral
