// The program in its window on a virtual X server: what the screen shows,
// pixel by pixel, what typing into the window does, and how the window ends.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <vector>

#include "e2e/virtual_desktop.h"
#include "support/read_text.h"
#include "ui/window/psf_font.h"

namespace vextral {
namespace {

using namespace std::chrono_literals;
using test::Picture;
using test::VirtualDesktop;

constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kDarkBlue = 0x0000A2;  // attribute 0 of the main screen: 0, 0, 40
constexpr std::uint32_t kYellow = 0xCACA00;    // attribute 14 of the main screen: 50, 50, 0
constexpr std::uint32_t kLightGrey = 0xAAAAAA;
constexpr std::uint32_t kDarkGrey = 0x555555;

constexpr int kStartupTop = (480 - 25 * 16) / 2;  // the 80 x 25 screen sits in the middle

const std::string kSettings = "7.0503,10.7,100,12.5,956\r\n";
const std::string kTitle = "Vextral      ";
const std::string kKeyHints = "<F1> help,    <x> or <F7> out                                  tikra";

class WindowedProgram : public ::testing::Test {
 protected:
  // A desktop on which twice the picture fits, but not three times.
  WindowedProgram() : desktop_("1600x1200x24"), glyphs_(loadCodePageGlyphs(standardFontPaths())) {
    directory_ = std::filesystem::temp_directory_path() /
                 ("vextral-window-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(directory_);
  }

  ~WindowedProgram() override {
    if (program_.pid > 0 && !exitStatus_) {
      kill(program_.pid, SIGKILL);
      test::waitExit(program_.pid, 10s);
    }
    if (program_.output >= 0) close(program_.output);
    if (HasFailure()) {
      std::cerr << "The program's standard error:\n" << test::readText(errorFile()) << '\n';
    }
    std::filesystem::remove_all(directory_);
  }

  std::string errorFile() const { return (directory_ / "stderr.txt").string(); }

  void writeSettings(const std::string& text) { std::ofstream(directory_ / "vextral.dat", std::ios::binary) << text; }

  std::string settingsFile() const { return test::readText(directory_ / "vextral.dat"); }

  void start(std::vector<std::string> options = {}, std::vector<std::string> environment = {}) {
    std::vector<std::string> argv = {VEXTRAL_BINARY, "--window", "--port=sim"};
    argv.insert(argv.end(), options.begin(), options.end());
    environment.push_back(desktop_.environment());
    environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    // The X and D-Bus libraries that SDL loads at run time and unloads at its
    // end leave allocations behind that the leak checker cannot even name;
    // the window's own code is leak-checked by its unit tests.
    program_ = test::spawn(argv, environment, directory_.string(), -1, errorFile());
    const auto window = desktop_.findWindow("Vextral", 30s);
    ASSERT_TRUE(window) << "no window appeared";
    window_ = *window;
  }

  int waitForExit() {
    exitStatus_ = test::waitExit(program_.pid, 20s);
    EXPECT_TRUE(exitStatus_) << "the program did not end";
    return exitStatus_.value_or(-1);
  }

  // Whether the text shows at a 1-based row and column, every pixel of every
  // cell in the foreground where the font's glyph has it, else in the
  // background. top: the pixel row where text row 1 begins.
  bool shows(const Picture& picture, int row, int column, std::string_view text, std::uint32_t foreground,
             std::uint32_t background, int top = 0, int scale = 1) const {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const Glyph& glyph = glyphs_[static_cast<std::uint8_t>(text[i])];
      const int left = (column - 1 + int(i)) * 8;
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
          const std::uint32_t expected = (glyph[y] & (0x80 >> x)) ? foreground : background;
          const int px = (left + x) * scale;
          const int py = (top + (row - 1) * 16 + y) * scale;
          if (px >= picture.width || py >= picture.height || picture.at(px, py) != expected) return false;
        }
      }
    }
    return true;
  }

  bool showsMainScreen(const Picture& picture, int scale = 1) const {
    return shows(picture, 4, 10, kTitle, kYellow, kDarkBlue, 0, scale);
  }

  Picture waitForMainScreen() {
    return desktop_.waitForPicture(window_, [this](const Picture& p) { return showsMainScreen(p); });
  }

  Picture waitForFrequency(const std::string& number) {
    return desktop_.waitForPicture(window_, [&](const Picture& p) { return shows(p, 10, 18, number, kLightGrey, kDarkBlue); });
  }

  std::uintmax_t traceSize() const {
    std::error_code error;
    const auto size = std::filesystem::file_size(directory_ / "trace.vcd", error);
    return error ? 0 : size;
  }

  VirtualDesktop desktop_;
  CodePageGlyphs glyphs_;
  std::filesystem::path directory_;
  test::Child program_;
  std::optional<int> exitStatus_;
  unsigned long window_ = 0;
};

TEST_F(WindowedProgram, ShowsTheMainScreenInItsPaletteColoursWithThePortStatusBelow) {
  writeSettings(kSettings);
  start({"--scale=1"});
  const Picture picture = waitForMainScreen();
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 512);
  EXPECT_EQ(picture.at(0, 0), kDarkBlue);
  EXPECT_EQ(picture.at(639, 479), kDarkBlue);
  EXPECT_TRUE(shows(picture, 4, 10, kTitle, kYellow, kDarkBlue));
  EXPECT_TRUE(shows(picture, 29, 10, kKeyHints, kYellow, kDarkBlue));
  EXPECT_TRUE(shows(picture, 10, 10, "<1> f  =   7.050300 MHz", kLightGrey, kDarkBlue));
  EXPECT_TRUE(shows(picture, 13, 10, "<3> fr = 100.000000 MHz", kLightGrey, kDarkBlue));
  EXPECT_TRUE(shows(picture, 16, 10, "<5> LPT addr.     = 956 ", kLightGrey, kDarkBlue));
  // The status line is the row below the 30 rows of the program's screen,
  // the chip view the row under it.
  EXPECT_TRUE(shows(picture, 31, 1, "simulated chip (--port=sim) ", kDarkGrey, kBlack));
  EXPECT_TRUE(shows(picture, 32, 1, "FTW 120C7C0F4517 7050300.000000 Hz  level I4095 Q", kLightGrey, kBlack));
}

TEST_F(WindowedProgram, TheWindowThatAppearsIsTheOneThatStays) {
  // A window shown and then replaced by another flickers on the desktop, and
  // whatever took the first one's id (a window manager, a test) holds a
  // window that is gone.
  writeSettings(kSettings);
  test::MappedWindows mapped(desktop_);
  start({"--scale=1"});
  ASSERT_TRUE(showsMainScreen(waitForMainScreen()));
  EXPECT_EQ(mapped.seen(), std::vector<unsigned long>{window_});
}

TEST_F(WindowedProgram, TheStartUpScreenIsRecolouredByTheMainScreensPalette) {
  start({"--scale=1"});  // no settings file: the message screen on the start-up screen
  const Picture message = desktop_.waitForPicture(window_, [this](const Picture& p) {
    return shows(p, 13, 25, "DATAFILE NOT FOUND", kDarkGrey, kBlack, kStartupTop);
  });
  ASSERT_TRUE(shows(message, 13, 25, "DATAFILE NOT FOUND", kDarkGrey, kBlack, kStartupTop));
  EXPECT_TRUE(shows(message, 15, 25, "Default values used", kDarkGrey, kBlack, kStartupTop));
  EXPECT_EQ(message.at(320, 300), kBlack);

  desktop_.typeKeys(window_, {"Return"});
  const Picture main = waitForMainScreen();
  ASSERT_TRUE(showsMainScreen(main));
  EXPECT_EQ(main.at(320, 300), kDarkBlue);
  EXPECT_TRUE(shows(main, 10, 10, "<1> f  =  10.000000 MHz", kLightGrey, kDarkBlue));
}

TEST_F(WindowedProgram, WithoutASoundDeviceTheBellSaysSoOnceInOneLineOfItsOwn) {
  writeSettings(kSettings);
  // ALSA with a card that is not there, and no runtime directory (nor
  // Wayland) in the environment: what a bare X server offers.
  start({"--scale=1"}, {"SDL_AUDIODRIVER=alsa", "ALSA_CARD=vextral-no-such-card", "XDG_RUNTIME_DIR=", "WAYLAND_DISPLAY="});
  ASSERT_TRUE(showsMainScreen(waitForMainScreen()));
  desktop_.typeKeys(window_, {"f", "Up", "Down", "Return"});  // two bells on the prompt line
  ASSERT_TRUE(shows(waitForFrequency("   0.000000"), 10, 18, "   0.000000", kLightGrey, kDarkBlue));
  desktop_.closeWindow(window_);
  EXPECT_EQ(waitForExit(), 0);
  std::ifstream errors(errorFile());
  std::vector<std::string> lines;
  for (std::string line; std::getline(errors, line);) lines.push_back(line);
  EXPECT_EQ(lines, std::vector<std::string>{"vextral: no sound device; the bell flashes the port line"});
}

TEST_F(WindowedProgram, AKeyTypedIntoTheWindowReachesTheScreenAndTheChip) {
  writeSettings(kSettings);
  start({"--scale=1", "--trace=trace.vcd"});
  ASSERT_TRUE(showsMainScreen(waitForMainScreen()));
  std::uintmax_t before = 0;
  for (const auto deadline = test::Clock::now() + 10s; before == 0 && test::Clock::now() < deadline;) {
    before = traceSize();
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_GT(before, 0u) << "the first burst left no trace";

  desktop_.typeKeys(window_, {"Right"});
  EXPECT_TRUE(shows(waitForFrequency("   8.050300"), 10, 18, "   8.050300", kLightGrey, kDarkBlue));
  std::uintmax_t after = before;
  for (const auto deadline = test::Clock::now() + 10s; after == before && test::Clock::now() < deadline;) {
    after = traceSize();
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_GT(after, before) << "the frequency step sent nothing to the chip";
}

TEST_F(WindowedProgram, TypedCharactersAndTheirEditingShowOnThePromptLine) {
  writeSettings(kSettings);
  start({"--scale=1"});
  ASSERT_TRUE(showsMainScreen(waitForMainScreen()));
  desktop_.typeKeys(window_, {"f", "2", "7", "BackSpace", "5", "Home", "Insert", "1", "period"});
  const Picture prompt = desktop_.waitForPicture(
      window_, [this](const Picture& p) { return shows(p, 19, 10, "f  / MHz : ? 1.25", kYellow, kDarkBlue); });
  EXPECT_TRUE(shows(prompt, 19, 10, "f  / MHz : ? 1.25", kYellow, kDarkBlue));
  desktop_.typeKeys(window_, {"Return"});
  EXPECT_TRUE(shows(waitForFrequency("   1.250000"), 10, 18, "   1.250000", kLightGrey, kDarkBlue));
}

TEST_F(WindowedProgram, ClosingTheWindowOnTheMainScreenSavesAndEndsWithStatusZero) {
  writeSettings(kSettings);
  start({"--scale=1"});
  ASSERT_TRUE(showsMainScreen(waitForMainScreen()));
  desktop_.typeKeys(window_, {"Right"});
  ASSERT_TRUE(shows(waitForFrequency("   8.050300"), 10, 18, "   8.050300", kLightGrey, kDarkBlue));

  desktop_.closeWindow(window_);
  EXPECT_EQ(waitForExit(), 0);
  EXPECT_EQ(settingsFile(), "8.0503,10.7,100,12.5,956\r\n");
  EXPECT_FALSE(desktop_.findWindow("Vextral", 200ms));
}

// A lost connection to the X server is the window's hang-up: the program
// says so in its own words and ends as a terminal's hang-up ends it, with
// 128 + SIGHUP and nothing saved.
TEST_F(WindowedProgram, ALostConnectionEndsLikeAHangUpWithoutSaving) {
  // The server's end comes last: the desktop goes with it.
  const std::pair<const char*, std::function<void()>> losses[] = {
      {"ClientKilled", [this] { desktop_.tool({"xdotool", "windowkill", std::to_string(window_)}); }},
      {"ServerKilled", [this] { desktop_.killServer(); }},
  };
  for (const auto& [name, lose] : losses) {
    SCOPED_TRACE(name);
    writeSettings(kSettings);
    start({"--scale=1"});
    ASSERT_TRUE(showsMainScreen(waitForMainScreen()));
    desktop_.typeKeys(window_, {"Right"});
    ASSERT_TRUE(shows(waitForFrequency("   8.050300"), 10, 18, "   8.050300", kLightGrey, kDarkBlue));

    lose();
    EXPECT_EQ(waitForExit(), 128 + SIGHUP);
    EXPECT_EQ(settingsFile(), kSettings);
    const std::string said = test::readText(errorFile());
    EXPECT_NE(said.find("vextral: the window's connection to its X server " + desktop_.display() +
                        " was lost; ending without saving"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("XIO"), std::string::npos) << "no words of Xlib's: " << said;
    close(program_.output);
    program_ = {};
    exitStatus_.reset();
  }
}

TEST_F(WindowedProgram, ClosingTheWindowOnAHelpPageSavesAndEnds) {
  writeSettings(kSettings);
  start({"--scale=1"});
  ASSERT_TRUE(showsMainScreen(waitForMainScreen()));
  desktop_.typeKeys(window_, {"Right", "F1"});
  const Picture help = desktop_.waitForPicture(window_, [this](const Picture& p) {
    return shows(p, 3, 1, "    ****   Remarks on Vextral         ****", kLightGrey, kDarkBlue);
  });
  ASSERT_TRUE(shows(help, 3, 1, "    ****   Remarks on Vextral         ****", kLightGrey, kDarkBlue));

  desktop_.closeWindow(window_);
  EXPECT_EQ(waitForExit(), 0);
  EXPECT_EQ(settingsFile(), "8.0503,10.7,100,12.5,956\r\n");
}

TEST_F(WindowedProgram, ClosingTheWindowWhileAValueIsTypedEndsWithoutSaving) {
  writeSettings(kSettings);
  start({"--scale=1"});
  ASSERT_TRUE(showsMainScreen(waitForMainScreen()));
  desktop_.typeKeys(window_, {"f", "9"});
  const Picture typing = desktop_.waitForPicture(
      window_, [this](const Picture& p) { return shows(p, 19, 10, "f  / MHz : ? 9", kYellow, kDarkBlue); });
  ASSERT_TRUE(shows(typing, 19, 10, "f  / MHz : ? 9", kYellow, kDarkBlue));

  desktop_.closeWindow(window_);
  EXPECT_EQ(waitForExit(), 0);
  EXPECT_EQ(settingsFile(), kSettings);
}

TEST_F(WindowedProgram, SigtermOnTheMainScreenSavesAndEndsWithStatusZero) {
  writeSettings(kSettings);
  start({"--scale=1"});
  ASSERT_TRUE(showsMainScreen(waitForMainScreen()));
  desktop_.typeKeys(window_, {"Left"});
  ASSERT_TRUE(shows(waitForFrequency("   6.050300"), 10, 18, "   6.050300", kLightGrey, kDarkBlue));

  kill(program_.pid, SIGTERM);
  EXPECT_EQ(waitForExit(), 0);
  EXPECT_EQ(settingsFile(), "6.0503,10.7,100,12.5,956\r\n");
}

TEST_F(WindowedProgram, WithoutAChosenScaleTheLargestWholeFactorThatFitsMagnifiesEveryPixelSharply) {
  writeSettings(kSettings);
  start();
  const Picture picture =
      desktop_.waitForPicture(window_, [this](const Picture& p) { return showsMainScreen(p, 2); });
  EXPECT_EQ(picture.width, 1280);
  EXPECT_EQ(picture.height, 1024);
  ASSERT_TRUE(showsMainScreen(picture, 2));
  EXPECT_TRUE(shows(picture, 31, 1, "simulated chip (--port=sim) ", kDarkGrey, kBlack, 0, 2));
  // Each picture pixel is a 2 x 2 block: no blending at the glyphs' edges.
  for (int y = 4 * 16 * 2 - 32; y < 4 * 16 * 2; y += 2) {
    for (int x = 9 * 8 * 2; x < 22 * 8 * 2; x += 2) {
      const std::uint32_t pixel = picture.at(x, y);
      ASSERT_TRUE(pixel == kYellow || pixel == kDarkBlue) << x << "," << y;
      ASSERT_EQ(picture.at(x + 1, y), pixel);
      ASSERT_EQ(picture.at(x, y + 1), pixel);
      ASSERT_EQ(picture.at(x + 1, y + 1), pixel);
    }
  }
}

TEST_F(WindowedProgram, ClosingTheWindowAfterAnErrorThatEndsTheProgramKeepsItsErrorStatus) {
  // A directory in the settings file's place: the load fails (the one
  // recovery of the run), and so does the save on exit, which ends the run.
  std::filesystem::create_directory(directory_ / "vextral.dat");
  start({"--scale=1"});
  desktop_.waitForPicture(window_, [this](const Picture& p) {
    return shows(p, 13, 25, "DATAFILE NOT FOUND", kDarkGrey, kBlack, kStartupTop);
  });
  desktop_.typeKeys(window_, {"Return"});
  ASSERT_TRUE(showsMainScreen(waitForMainScreen()));
  desktop_.typeKeys(window_, {"x"});
  const auto waitsForAKey = [this](const Picture& p) {
    for (int row = 1; row <= 30; ++row) {
      if (shows(p, row, 1, "Hit any key to return to system", kLightGrey, kDarkBlue)) return true;
    }
    return false;
  };
  ASSERT_TRUE(waitsForAKey(desktop_.waitForPicture(window_, waitsForAKey)));

  desktop_.closeWindow(window_);
  EXPECT_EQ(waitForExit(), 255);
  EXPECT_TRUE(std::filesystem::is_directory(directory_ / "vextral.dat"));
}

TEST_F(WindowedProgram, AChosenScaleIsTakenEvenWhereALargerOneWouldFit) {
  writeSettings(kSettings);
  start({"--scale=1"});
  const Picture picture = waitForMainScreen();
  EXPECT_EQ(picture.width, 640);
  EXPECT_EQ(picture.height, 512);
  EXPECT_TRUE(showsMainScreen(picture));
}

}  // namespace
}  // namespace vextral
