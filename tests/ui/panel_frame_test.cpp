/*
 * Checks when a FramePresenter sends a PanelFrame to its Display and what the frame holds. The
 * tests change the text screen or the presenter's own lines, then call presentIfChanged, which
 * gathers whatever changed since the last call into one frame. FrameLog takes the display's place
 * and records the frames, so a test can count them and read their contents. The setters alone draw
 * nothing.
 */
#include "ui/panel_frame.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/display.h"
#include "ui/text_screen.h"

namespace vextral {
namespace {

// Keeps every frame it is given.
class FrameLog final : public Display {
 public:
  // Stores a copy, so earlier frames can still be compared after later ones have gone out.
  void present(const PanelFrame& frame) override { frames.push_back(frame); }
  bool isRedirected() const override { return false; }

  std::vector<PanelFrame> frames;
};

class FramePresenterTest : public ::testing::Test {
 protected:
  // The order of the members matters: presenter is built from screen and display, so both must be
  // declared, and thus constructed, before it.
  TextScreen screen;
  FrameLog display;
  FramePresenter presenter{screen, display};
};

TEST_F(FramePresenterTest, AnythingChangedGoesOutInOneFrameAndNothingChangedInNone) {
  presenter.presentIfChanged();
  ASSERT_EQ(display.frames.size(), 1u) << "the first frame";
  EXPECT_FALSE(display.frames[0].portLine) << "no port described yet";
  presenter.presentIfChanged();
  EXPECT_EQ(display.frames.size(), 1u);

  // A burst: fields on the grid, the port chosen, then its chip view.
  screen.writeLine("f = 7.05");
  presenter.setPortLine("simulated chip");
  presenter.setChipView("FTW 0");
  EXPECT_EQ(display.frames.size(), 1u) << "nothing is drawn before the program turns to the keyboard";
  presenter.presentIfChanged();
  ASSERT_EQ(display.frames.size(), 2u);
  const PanelFrame& frame = display.frames[1];
  EXPECT_EQ(frame.grid.rowCharacters(1).substr(0, 8), "f = 7.05");
  EXPECT_EQ(frame.statusLine(), "simulated chip");
  EXPECT_EQ(frame.chipView, "FTW 0");
  EXPECT_GT(frame.revision, display.frames[0].revision);

  presenter.setPortLine("simulated chip");
  presenter.setChipView("FTW 0");
  presenter.presentIfChanged();
  EXPECT_EQ(display.frames.size(), 2u) << "the same lines again change nothing";
}

TEST_F(FramePresenterTest, EachPartAloneBringsAFrame) {
  // Takes the opening frame, which goes out without any change, so each count below is due to a
  // single change alone.
  presenter.presentIfChanged();
  const std::vector<std::function<void()>> changes = {
      [&] { screen.writeLine("x"); },
      [&] { presenter.setPortLine("LPT1"); },
      [&] { presenter.setNotice("note"); },
      [&] { presenter.setChipView("FTW"); },
      [&] { presenter.ringBell(); },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    SCOPED_TRACE(i);
    const std::size_t before = display.frames.size();
    changes[i]();
    presenter.presentIfChanged();
    EXPECT_EQ(display.frames.size(), before + 1);
  }
}

TEST_F(FramePresenterTest, BellsRingWithTheNextFrameOnce) {
  presenter.ringBell();
  presenter.ringBell();
  presenter.presentIfChanged();
  // This change forces a second frame, which shows that the two bells were used up by the first.
  presenter.setChipView("FTW");
  presenter.presentIfChanged();
  ASSERT_EQ(display.frames.size(), 2u);
  EXPECT_EQ(display.frames[0].bells, 2u);
  EXPECT_EQ(display.frames[1].bells, 0u);
}

TEST_F(FramePresenterTest, TheNoticeIsShownAfterThePortLine) {
  presenter.setPortLine("/dev/parport0");
  presenter.setNotice("port busy");
  presenter.presentIfChanged();
  EXPECT_EQ(display.frames.back().statusLine(), "/dev/parport0; port busy");
  // An empty notice also removes the "; " separator, leaving the port line alone.
  presenter.setNotice("");
  presenter.presentIfChanged();
  EXPECT_EQ(display.frames.back().statusLine(), "/dev/parport0");
}

TEST_F(FramePresenterTest, TheNoticeStandsAloneBeforeThePortIsDescribed) {
  presenter.setNotice("vextral.dat: not found");
  presenter.presentIfChanged();
  EXPECT_EQ(display.frames.back().statusLine(), "vextral.dat: not found");
  presenter.setPortLine("simulated chip");
  presenter.presentIfChanged();
  EXPECT_EQ(display.frames.back().statusLine(), "simulated chip; vextral.dat: not found");
}

}  // namespace
}  // namespace vextral
