#include "console/main_screen.h"

#include "common/settings.h"
#include "link/chip_programmer.h"
#include "ui/masked_number.h"
#include "ui/text_screen.h"

namespace vextral {

namespace {

// Packed as 65536 * blue + 256 * green + red, each 0..63.
constexpr std::int32_t kDarkBlue = 40 * 65536;
constexpr std::int32_t kYellow = 50 * 256 + 50;
constexpr std::int32_t kBlueGreen = 40 * 65536 + 50 * 256;

constexpr int kLabelColour = 7;
constexpr int kTitleColour = 14;

constexpr double kInitialStepKHz = 1000;

constexpr std::string_view kPromptLineBlank = "                              ";

}  // namespace

MainScreen::MainScreen(TextScreen& screen, const Settings& settings, double& fstep, ChipProgrammer& chip)
    : screen_(screen), settings_(settings), fstep_(fstep), chip_(chip) {}

void MainScreen::setUpScreen() { screen_.setGraphicsMode(); }

void MainScreen::rebuildScreen() {
  screen_.clearScreen();
  screen_.setPalette(0, kDarkBlue);
  screen_.setPalette(14, kYellow);
  screen_.setPalette(3, kBlueGreen);
  screen_.setColor(kLabelColour);
  fstep_ = kInitialStepKHz;
  chip_.resetOutputStage();
  // Row 30 belongs to the window, so the line end after row 29 scrolls nothing.
  screen_.setTextWindow(1, TextScreen::kGraphicsRows);

  const auto text = [this](int row, int column, std::string_view line) {
    screen_.moveCursor(row, column);
    screen_.writeLine(line);
  };
  const auto value = [this](int row, int column, std::string_view mask, double v, NumberKind kind) {
    screen_.moveCursor(row, column);
    writeMasked(screen_, mask, v, kind);
  };

  screen_.setColor(kTitleColour);
  text(4, 10, "Vextral      ");
  text(29, 10, "<F1> help,    <x> or <F7> out                                  tikra");

  screen_.setColor(kLabelColour);
  text(7, 38, "RX frequencies:     ");
  text(8, 61, "<l>  level ctrl. ");
  text(13, 61, "     single tone");
  value(10, 10, "<1> f  =####.###### MHz", settings_.f, NumberKind::Double);
  value(13, 10, "<3> fr =####.###### MHz", settings_.fref, NumberKind::Double);
  value(14, 35, "<4> fi =####.###### MHz", settings_.fi, NumberKind::Double);
  value(16, 10, "<5> LPT addr.     =#### ", settings_.lptAddr, NumberKind::Int16);
  value(10, 61, "<6> Att=####.# dB", settings_.att, NumberKind::Single);
  value(23, 10, "<s> fstep######.### kHz", fstep_, NumberKind::Double);
  text(25, 10, "<- / ->: freq. down / up ");
  text(27, 10, "enter:  repeat pulses");
}

void MainScreen::clearPromptLine() {
  screen_.moveCursor(19, 10);
  screen_.writeLine(kPromptLineBlank);
}

void MainScreen::showBurstStart(double f) {
  clearPromptLine();
  screen_.moveCursor(10, 18);
  writeMasked(screen_, "####.######", f, NumberKind::Double);
}

void MainScreen::showReceiverFrequencies(double rxUpper, double rxLower) {
  screen_.moveCursor(9, 35);
  writeMasked(screen_, "-> upper ###.###### MHz", rxUpper, NumberKind::Double);
  screen_.moveCursor(11, 35);
  writeMasked(screen_, "-> lower ###.###### MHz", rxLower, NumberKind::Double);
}

void MainScreen::showEffectiveAtt(float effectiveAtt) {
  screen_.moveCursor(10, 69);
  writeMasked(screen_, "####.# dB", effectiveAtt, NumberKind::Single);
}

void MainScreen::showAttMax() {
  screen_.moveCursor(10, 69);
  screen_.writeLine(" - max - ");
}

void MainScreen::showOutputStage(std::int16_t sincOn) {
  screen_.moveCursor(8, 66);
  screen_.writeLine(sincOn == 1 ? "inv.sinc on " : "level ctrl. ");
  screen_.moveCursor(10, 69);
  screen_.writeLine(sincOn == 1 ? " ------- " : "         ");
}

}  // namespace vextral
