/*
 * Opens a real WindowDisplay on SDL's dummy video driver and checks it from both ends. Input tests
 * push made-up events into SDL's queue and read them back through poll() or waitForKey(). Drawing
 * tests change screen_ or frame_, call show(), and then look at framesDrawn() and the shown
 * pixels. The event queue and the SDL driver variables belong to the whole process, so a test that
 * names another driver sets the usual one again at its end.
 */
#include "ui/window/window_display.h"

#include "ui/panel_frame.h"

#include <SDL2/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "support/wait_for_key.h"
#include "ui/key_codes.h"
#include "ui/panel_frame.h"
#include "ui/text_screen.h"
#include "ui/window/screen_renderer.h"

namespace vextral {
namespace {

using test::waitForKey;

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// The shown form of palette value 2621440, which is 40 * 65536: level 40 of 63 in the third byte
// becomes 162 of 255, or 0xA2, under an opaque alpha byte.
constexpr std::uint32_t kDarkBlue = 0xFF0000A2;

// Queues the press alone. SDL reports typed characters as a separate text event, so a test that
// wants a character must also call pushText().
void pushKeyPress(SDL_Keycode key, std::uint16_t modifiers = KMOD_NONE) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = key;
  event.key.keysym.mod = modifiers;
  SDL_PushEvent(&event);
}

void pushText(const char* text) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  // The event starts zeroed and its last byte is never written, so the text stays terminated;
  // longer text is cut to fit.
  std::strncpy(event.text.text, text, sizeof event.text.text - 1);
  SDL_PushEvent(&event);
}

void pushQuit() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  SDL_PushEvent(&event);
}

// SDL's own headless video driver: a real window, renderer and event queue
// without a desktop. No audio driver, so the bell flashes.
class HeadlessWindow : public ::testing::Test {
 protected:
  // Runs once before the first fixture object exists. The drivers must be named by then, because
  // window_ opens in the fixture's constructor.
  static void SetUpTestSuite() {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "vextral-no-such-driver", 1);
  }

  // Polls until no key is left. Once a close request is pending poll() throws instead, and the
  // codes gathered so far are lost.
  std::vector<KeyCode> drain() {
    std::vector<KeyCode> codes;
    while (auto key = window_.poll()) codes.push_back(*key);
    return codes;
  }

  // The graphics screen on the main screen's dark blue, shown.
  void presentDarkBlueScreen() {
    screen_.setGraphicsMode();
    screen_.setPalette(0, 2621440);
    show();
  }

  // A snapshot to compare against after a later show() has changed the shown pixels.
  std::vector<std::uint32_t> shownCopy() const { return {window_.shownPixels().begin(), window_.shownPixels().end()}; }

  // Pixels lie row after row, so (0, 1) is at index kCanvasWidth. Nothing checks the range of x
  // and y.
  std::uint32_t shownPixel(int x, int y) const {
    return window_.shownPixels()[std::size_t(y) * kCanvasWidth + x];
  }

  // The screen model and what is shown beside it, presented as one frame.
  void show() {
    frame_.grid = screen_;
    window_.present(frame_);
    // The bell count is for one frame only; left at 1, the next show() would ring again. The port
    // line and chip view stay as set.
    frame_.bells = 0;
  }

  WindowDisplay window_;
  TextScreen screen_;
  PanelFrame frame_;
};

TEST_F(HeadlessWindow, ShowsTheScreenModelWhenItHasChangedAndOnlyThen) {
  screen_.setGraphicsMode();
  screen_.setPalette(0, 2621440);
  // Counts are compared with this starting value, so the test does not depend on what opening the
  // window drew.
  const std::uint64_t before = window_.framesDrawn();
  show();
  EXPECT_EQ(window_.framesDrawn(), before + 1);
  EXPECT_EQ(shownPixel(0, 0), kDarkBlue);
  EXPECT_EQ(shownPixel(639, 479), kDarkBlue);

  show();
  EXPECT_EQ(window_.framesDrawn(), before + 1);

  // No cell changes here, only a colour, and that alone must cause a redraw.
  screen_.setPalette(0, 0);
  show();
  EXPECT_EQ(window_.framesDrawn(), before + 2);
  EXPECT_EQ(shownPixel(0, 0), 0xFF000000u);
}

TEST_F(HeadlessWindow, ShowsThePortStatusBelowThePictureRedrawingOnlyOnAChange) {
  frame_.portLine = "\xDB\xDB";  // not UTF-8: two question marks
  show();
  const std::uint64_t frames = window_.framesDrawn();
  bool anyLit = false;
  for (int y = kPictureHeight; y < kChipViewTop; ++y) {
    for (int x = 0; x < 16; ++x) anyLit |= shownPixel(x, y) == 0xFF555555;
  }
  EXPECT_TRUE(anyLit);
  // Two question marks, each 8 pixels wide, fill columns 0 to 15, so column 16 is the first that
  // must stay black.
  for (int y = kPictureHeight; y < kCanvasHeight; ++y) EXPECT_EQ(shownPixel(16, y), 0xFF000000u);

  // Assigning equal text is no change: the content decides whether to redraw.
  frame_.portLine = "\xDB\xDB";
  show();
  EXPECT_EQ(window_.framesDrawn(), frames);
}

TEST_F(HeadlessWindow, KeysComeOutOnceEachInTheOrderTyped) {
  pushKeyPress(SDLK_F1);
  pushKeyPress(SDLK_a);  // a character key: its code comes from the text that follows
  pushText("a");
  pushKeyPress(SDLK_RETURN);
  pushText("\xC3\xA9;");
  pushKeyPress(SDLK_c, KMOD_LCTRL);
  // The press of "a" adds nothing of its own, while the one text event with two characters gives
  // two codes: the accented letter as 0x82, then the semicolon.
  EXPECT_THAT(drain(), ::testing::ElementsAre(KeyCode(keys::kF1), "a", "\r", "\x82", ";", "\x03"));
}

TEST_F(HeadlessWindow, NoKeyOfABurstTypedWhileTheProgramIsBusyIsLost) {
  std::vector<KeyCode> typed;
  // Nothing polls between the pushes, so all 2000 events wait at once. The letters cycle, which
  // makes a lost or swapped key show up in the comparison.
  for (int i = 0; i < 2000; ++i) {
    const char text[] = {static_cast<char>('a' + i % 26), '\0'};
    pushText(text);
    typed.push_back(text);
  }
  EXPECT_EQ(drain(), typed);
}

TEST_F(HeadlessWindow, WaitingForAKeyEndsWhenOneArrivesOrTheTimeoutPasses) {
  EXPECT_FALSE(waitForKey(window_, 20ms));
  pushText("x");
  // Waiting only reports the key and leaves it for poll() to take. The long limit costs time only
  // when the test fails.
  EXPECT_TRUE(waitForKey(window_, 10s));
  EXPECT_EQ(window_.poll(), KeyCode("x"));
}

TEST_F(HeadlessWindow, DiscardingDropsTheKeysTypedAhead) {
  // One text event holding three keys: all of them must go, not just the first.
  pushText("abc");
  window_.discardPending();
  EXPECT_EQ(window_.poll(), std::nullopt);
}

TEST_F(HeadlessWindow, ClosingTheWindowIsACloseRequestAtEveryLaterPoll) {
  pushText("x");
  pushQuit();
  EXPECT_TRUE(waitForKey(window_, 10s));
  // The close request comes ahead of the "x" typed before it. It also persists: one quit event
  // makes both polls throw and still ends a wait.
  EXPECT_THROW(window_.poll(), CloseRequested);
  EXPECT_THROW(window_.poll(), CloseRequested);
  EXPECT_TRUE(waitForKey(window_, 10s));
}

TEST_F(HeadlessWindow, ACloseRequestEndsTheProgramWithStatusZeroWhereNobodyCatchesIt) {
  pushQuit();
  try {
    window_.poll();
    FAIL() << "no close request";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, 0);
  }
}

TEST_F(HeadlessWindow, SigtermIsACloseRequest) {
  // The window must already be handling the signal, as SIGTERM's default action would end the test
  // process here.
  std::raise(SIGTERM);
  EXPECT_THROW(window_.poll(), CloseRequested);
}

TEST_F(HeadlessWindow, WithoutSoundTheBellBrieflyInvertsThePortStripAlone) {
  presentDarkBlueScreen();
  frame_.portLine = "port";
  show();
  frame_.chipView = "FTW";
  show();
  const std::vector<std::uint32_t> before = shownCopy();
  frame_.bells = 1;
  show();
  // Samples every 7th row and 5th column, which is enough to tell the strips apart.
  for (int y = 0; y < kCanvasHeight; y += 7) {
    for (int x = 0; x < kCanvasWidth; x += 5) {
      const std::uint32_t was = before[std::size_t(y) * kCanvasWidth + x];
      const bool inPortStrip = y >= kPictureHeight && y < kPictureHeight + kStatusHeight;
      // The exclusive-or flips red, green and blue and keeps alpha: 0xFF555555 becomes 0xFFAAAAAA.
      ASSERT_EQ(shownPixel(x, y), inPortStrip ? (was ^ 0x00FFFFFFu) : was) << x << "," << y;
    }
  }
  // No show() follows, so the window itself must end the flash while it is being waited on.
  EXPECT_FALSE(waitForKey(window_, 500ms));
  EXPECT_TRUE(std::equal(before.begin(), before.end(), window_.shownPixels().begin())) << "the flash is over";
}

TEST_F(HeadlessWindow, ShowsTheChipViewInItsOwnStripUnderThePortLine) {
  presentDarkBlueScreen();
  frame_.portLine = "port";
  show();
  const std::vector<std::uint32_t> before = shownCopy();
  const std::uint64_t frames = window_.framesDrawn();
  frame_.chipView = "\xDB";  // not UTF-8: one question mark
  show();
  EXPECT_EQ(window_.framesDrawn(), frames + 1);
  bool anyLit = false;
  for (int y = 0; y < kCanvasHeight; ++y) {
    for (int x = 0; x < kCanvasWidth; ++x) {
      const std::uint32_t now = shownPixel(x, y);
      // The single question mark may touch only the first 8 columns from kChipViewTop down; every
      // other pixel must be as before.
      if (y < kChipViewTop || x >= 8) {
        ASSERT_EQ(now, before[std::size_t(y) * kCanvasWidth + x]) << "outside the strip's first cell: " << x << "," << y;
      } else {
        ASSERT_TRUE(now == 0xFFAAAAAAu || now == 0xFF000000u) << x << "," << y;
        anyLit |= now == 0xFFAAAAAAu;
      }
    }
  }
  EXPECT_TRUE(anyLit);
  frame_.chipView = "\xDB";
  show();
  EXPECT_EQ(window_.framesDrawn(), frames + 1) << "the same line again draws nothing";
}

// Names a working audio driver for this test alone, since the suite's usual one makes the bell
// flash.
TEST_F(HeadlessWindow, TheBellIsAToneWhereThereIsSoundAndLeavesNoAudioDeviceOpenAfterIt) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  screen_.setGraphicsMode();
  screen_.setPalette(0, 2621440);
  show();
  frame_.bells = 1;
  show();
  EXPECT_EQ(shownPixel(100, 100), kDarkBlue);
  EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  // Gives the window up to 50 waits of 100 ms, 5 seconds in all, to finish the tone and close
  // audio, and stops as soon as it has.
  for (int wait = 0; wait < 50 && SDL_WasInit(SDL_INIT_AUDIO) != 0; ++wait) waitForKey(window_, 100ms);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  ::setenv("SDL_AUDIODRIVER", "vextral-no-such-driver", 1);
}

TEST(WindowUnavailable, WithoutAUsableFontSaysWhichPathsItTried) {
  WindowOptions options;
  // Both paths must fail, so the message has to name each one with its own reason.
  options.fontPaths = {"/nonexistent/a.psf.gz", "/nonexistent/b.psf"};
  try {
    WindowDisplay window(options);
    FAIL() << "the window opened without a font";
  } catch (const WindowUnavailable& e) {
    EXPECT_THAT(e.what(), HasSubstr("/nonexistent/a.psf.gz: No such file"));
    EXPECT_THAT(e.what(), HasSubstr("/nonexistent/b.psf: No such file"));
  }
}

TEST(WindowUnavailable, WithoutADesktopSaysSo) {
  ::setenv("SDL_VIDEODRIVER", "vextral-no-such-desktop", 1);
  EXPECT_THROW(WindowDisplay window, WindowUnavailable);
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
}

TEST(WindowUnavailable, WithNoDesktopSdlsFallbackDriversAreNotTaken) {
  // Left to choose, SDL would draw off screen or on the console's frame
  // buffer, where the operator sees nothing.
  ::unsetenv("SDL_VIDEODRIVER");
  const char* display = std::getenv("DISPLAY");
  // Copied before the environment changes, because the pointer from getenv may not outlive that.
  const std::string savedDisplay = display != nullptr ? display : "";
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  EXPECT_THROW(WindowDisplay window, WindowUnavailable);
  if (!savedDisplay.empty()) ::setenv("DISPLAY", savedDisplay.c_str(), 1);
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
}

TEST(WindowScale, AChosenScaleIsKeptAndTheFittingOneIsAtLeastOne) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  WindowOptions options;
  options.scale = 3;
  EXPECT_EQ(WindowDisplay(options).scale(), 3);
  // The window picks this scale itself, so only the lower bound can be checked. The window above
  // is already closed, being a temporary.
  EXPECT_GE(WindowDisplay().scale(), 1);
}

}  // namespace
}  // namespace vextral
