/*
 * Draws the working view from constant fields, each tying a place and a colour to a text or a
 * number mask. A full redraw lays down the labels and values; afterwards the show functions and
 * the burst hooks overwrite just the part that changed, so their positions have to line up with
 * the lines of the redraw. Values are read from the referenced state at each call, so a command
 * stores its new value first. The colour set last stays current, and the fields of the burst rely
 * on that.
 */
#include "console/main_screen.h"

#include <string_view>

#include "common/program_state.h"
#include "ui/masked_number.h"
#include "ui/text_screen.h"

namespace vextral {

namespace {

// Packed as 65536 * blue + 256 * green + red, each 0..63.
constexpr std::int32_t kDarkBlue = 40 * 65536;
// Green 50 and red 50 with no blue: 12800 + 50 = 12850.
constexpr std::int32_t kYellow = 50 * 256 + 50;
constexpr std::int32_t kBlueGreen = 40 * 65536 + 50 * 256;

constexpr int kValueColour = 7;
constexpr int kInactiveColour = 8;
constexpr int kTitleColour = 14;
constexpr int kPromptColour = 14;
// The burst's hooks write in the colour current, which is the value colour
// wherever a burst runs, and leave it as it is.
constexpr int kCurrentColour = -1;

// One item of the screen: where it stands, its colour, and its text or the
// mask its value is printed through.
struct Field {
  int row;
  int column;
  int colour;
  std::string_view text;
};

// The screen, item by item. Drawn by the rebuild:
constexpr Field kTitle{4, 10, kTitleColour, "Vextral      "};
constexpr Field kKeyHints{29, 10, kTitleColour,
                          "<F1> help,    <x> or <F7> out                                  tikra"};
constexpr Field kRxHeading{7, 38, kValueColour, "RX frequencies:     "};
constexpr Field kOutputStageLabel{8, 61, kValueColour, "<l>  level ctrl. "};
constexpr Field kModeLabel{13, 61, kValueColour, "     single tone"};
constexpr Field kFrequencyLine{10, 10, kValueColour, "<1> f  =####.###### MHz"};
constexpr Field kReferenceLine{13, 10, kValueColour, "<3> fr =####.###### MHz"};
constexpr Field kIfLine{14, 35, kValueColour, "<4> fi =####.###### MHz"};
constexpr Field kPortLine{16, 10, kValueColour, "<5> LPT addr.     =#### "};
constexpr Field kAttLine{10, 61, kValueColour, "<6> Att=####.# dB"};
constexpr Field kStepLine{23, 10, kValueColour, "<s> fstep######.### kHz"};
constexpr Field kArrowHints{25, 10, kValueColour, "<- / ->: freq. down / up "};
constexpr Field kEnterHint{27, 10, kValueColour, "enter:  repeat pulses"};
// Rewritten by the commands (the prompt's text is the entry's own):
constexpr Field kPrompt{19, 10, kPromptColour, ""};
constexpr Field kPromptBlank{kPrompt.row, kPrompt.column, kCurrentColour, "                              "};
// Begins at the mask inside kFrequencyLine: column 10 plus the 8 characters of "<1> f  =" gives
// 18, so the label stays untouched.
constexpr Field kFrequency{10, 18, kValueColour, "####.###### MHz"};
constexpr Field kReference{13, 18, kValueColour, "####.###### MHz"};
constexpr Field kIf{14, 43, kValueColour, "####.###### MHz"};
// Column 23 plus 5 spaces puts the equals sign on column 28, where kPortLine has it.
constexpr Field kPortAddress{16, 23, kValueColour, "     =#### "};
constexpr Field kAtt{10, 69, kValueColour, "####.# dB"};
constexpr Field kAttInactive{10, 69, kInactiveColour, "####.# dB"};
// One digit narrower than the mask in kStepLine and one column further right, so the decimal point
// stays in column 25.
constexpr Field kStep{23, 20, kValueColour, "#####.### kHz"};
// Rewritten by the burst and the output-stage switch:
constexpr Field kBurstFrequency{10, 18, kCurrentColour, "####.######"};
constexpr Field kRxUpper{9, 35, kCurrentColour, "-> upper ###.###### MHz"};
constexpr Field kRxLower{11, 35, kCurrentColour, "-> lower ###.###### MHz"};
constexpr Field kEffectiveAtt{10, 69, kCurrentColour, "####.# dB"};
// Nine characters wide, like the mask and the other texts for this place, so it wholly covers
// them.
constexpr Field kAttMax{10, 69, kCurrentColour, " - max - "};
constexpr Field kAttWithoutEffect{10, 69, kCurrentColour, " ------- "};
constexpr Field kAttBlank{10, 69, kCurrentColour, "         "};
// Both words are 12 characters, so neither leaves a rest of the other behind.
constexpr Field kInverseSincWord{8, 66, kCurrentColour, "inv.sinc on "};
constexpr Field kLevelControlWord{8, 66, kCurrentColour, "level ctrl. "};

void place(TextScreen& screen, const Field& field) {
  // The colour is not put back afterwards: it also applies to what is written next.
  if (field.colour != kCurrentColour) screen.setColor(field.colour);
  screen.moveCursor(field.row, field.column);
}

void put(TextScreen& screen, const Field& field) {
  place(screen, field);
  screen.writeLine(field.text);
}

// Here the field's text is a mask; given to the overload without a value, its # signs would be
// printed as they stand.
void put(TextScreen& screen, const Field& field, double value, NumberKind kind) {
  place(screen, field);
  writeMasked(screen, field.text, value, kind);
}

}  // namespace

// Keeps references only, so the screen and the state have to outlive this object.
MainScreen::MainScreen(TextScreen& screen, const ProgramState& state) : screen_(screen), state_(state) {}

void MainScreen::setUpScreen() { screen_.setGraphicsMode(); }

void MainScreen::rebuildScreen() {
  const Settings& settings = state_.settings;
  screen_.clearScreen();
  screen_.setPalette(0, kDarkBlue);
  screen_.setPalette(14, kYellow);
  screen_.setPalette(3, kBlueGreen);
  // Row 30 belongs to the window, so the line end after row 29 scrolls nothing.
  screen_.setTextWindow(1, TextScreen::kGraphicsRows);

  put(screen_, kTitle);
  put(screen_, kKeyHints);
  put(screen_, kRxHeading);
  put(screen_, kOutputStageLabel);
  put(screen_, kModeLabel);
  put(screen_, kFrequencyLine, settings.f, NumberKind::Double);
  put(screen_, kReferenceLine, settings.fref, NumberKind::Double);
  put(screen_, kIfLine, settings.fi, NumberKind::Double);
  put(screen_, kPortLine, settings.lptAddr, NumberKind::Int16);
  put(screen_, kAttLine, settings.att, NumberKind::Single);
  put(screen_, kStepLine, state_.fstep, NumberKind::Double);
  put(screen_, kArrowHints);
  put(screen_, kEnterHint);
}

// Leaves the prompt colour current until another field sets its own.
void MainScreen::placePrompt() { place(screen_, kPrompt); }

void MainScreen::clearPromptLine() { put(screen_, kPromptBlank); }

void MainScreen::showFrequency() { put(screen_, kFrequency, state_.settings.f, NumberKind::Double); }

void MainScreen::showReference() { put(screen_, kReference, state_.settings.fref, NumberKind::Double); }

void MainScreen::showIntermediateFrequency() { put(screen_, kIf, state_.settings.fi, NumberKind::Double); }

void MainScreen::showStep() { put(screen_, kStep, state_.fstep, NumberKind::Double); }

void MainScreen::showPortAddress() { put(screen_, kPortAddress, state_.settings.lptAddr, NumberKind::Int16); }

void MainScreen::showAttenuation(std::int16_t sincOn) {
  put(screen_, kAtt, state_.settings.att, NumberKind::Single);
  if (sincOn == 1) {
    put(screen_, kAttInactive, state_.settings.att, NumberKind::Single);
    // The burst's fields take the colour current and would come out grey without this.
    screen_.setColor(kValueColour);
  }
}

void MainScreen::burstStarted(double f) {
  clearPromptLine();
  // Takes the burst's own f, not the one in the state, and writes no unit, since MHz is already
  // there.
  put(screen_, kBurstFrequency, f, NumberKind::Double);
}

void MainScreen::receiverFrequencies(double rxUpper, double rxLower) {
  put(screen_, kRxUpper, rxUpper, NumberKind::Double);
  put(screen_, kRxLower, rxLower, NumberKind::Double);
}

void MainScreen::effectiveAttenuation(float effectiveAtt) {
  put(screen_, kEffectiveAtt, effectiveAtt, NumberKind::Single);
}

void MainScreen::attenuationAtMaximum() { put(screen_, kAttMax); }

void MainScreen::showOutputStage(std::int16_t sincOn) {
  put(screen_, sincOn == 1 ? kInverseSincWord : kLevelControlWord);
  // The number is removed in both cases; with level control the place stays blank until an
  // attenuation is written again.
  put(screen_, sincOn == 1 ? kAttWithoutEffect : kAttBlank);
}

}  // namespace vextral
