// What the operator sees of each burst: the whole program in-process, with
// the port and the display watched together.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "console/program.h"
#include "console/program_fixture.h"
#include "link/data_port.h"
#include "ui/display.h"
#include "ui/key_codes.h"
#include "ui/panel_frame.h"

namespace vextral::test {
namespace {

constexpr const char* kDefaults = "10,9,100,0,888\r\n";

// The port, telling whether a burst is under way and how many have ended.
class WatchedPort final : public DataPort {
 public:
  explicit WatchedPort(DataPort& port) : port_(port) {}
  void setAddress(std::int16_t lptAddr) override { port_.setAddress(lptAddr); }
  void write(std::uint8_t byte) override {
    inBurst = true;
    port_.write(byte);
  }
  void endBurst() override {
    port_.endBurst();
    inBurst = false;
    ++bursts;
  }

  bool inBurst = false;
  std::size_t bursts = 0;

 private:
  DataPort& port_;
};

// Every frame, with where the port stood when it was shown.
class WatchingDisplay final : public Display {
 public:
  struct Shown {
    bool duringBurst;
    std::size_t burstsBefore;
    std::string chipView;
    std::string grid;
  };

  explicit WatchingDisplay(const WatchedPort& port) : port_(port) {}
  void present(const PanelFrame& frame) override {
    shown.push_back({port_.inBurst, port_.bursts, frame.chipView, frame.grid.dumpText()});
  }
  bool isRedirected() const override { return false; }

  std::vector<Shown> shown;

 private:
  const WatchedPort& port_;
};

using FrameTest = ProgramFixture;

// Nothing is drawn while a burst is under way; the first frame after a
// burst shows it whole, its fields with its chip view, and a frame shows a
// new chip view only after a new burst.
TEST_F(FrameTest, EachBurstIsShownOnceWholeAndNeverHalfWay) {
  writeSettings(kDefaults);
  WatchedPort watched(*port);
  WatchingDisplay watching(watched);
  ScriptedKeySource keys(keysFrom({keys::kRight}), ScriptedKeySource::AtEnd::EndOfInput);
  keys.then(keysFrom({keys::kRight})).then(keysFrom({"f7\r"})).then(keysFrom({keys::kLeft})).then(keysFrom({"x"}));
  Program program(screen, watching, keys, watched, dir.path());
  ASSERT_EQ(program.run(), 0) << program.fatalMessage();
  ASSERT_EQ(watched.bursts, 5u) << "the start's and four commands'";

  std::size_t burstsShown = 0;
  std::string lastChipView;
  for (std::size_t i = 0; i < watching.shown.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const WatchingDisplay::Shown& frame = watching.shown[i];
    EXPECT_FALSE(frame.duringBurst);
    const bool newBurst = frame.burstsBefore != burstsShown;
    EXPECT_LE(frame.burstsBefore, burstsShown + 1) << "a burst went by without a frame of its own";
    EXPECT_EQ(frame.chipView != lastChipView, newBurst);
    burstsShown = frame.burstsBefore;
    lastChipView = frame.chipView;
  }
  EXPECT_EQ(burstsShown, 5u);
  EXPECT_NE(watching.shown.back().grid.find("<1> f  =   6.000000 MHz"), std::string::npos);
}

}  // namespace
}  // namespace vextral::test
