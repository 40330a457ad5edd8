/*
 * Runs the whole program on scripted keys and checks what it leaves behind: the screen, the
 * simulated chip's registers and burst count, the settings file and the status line. A test
 * usually writes the settings file, builds a key script, calls run and then reads these results.
 * Keys in one batch are typed ahead, while a batch added with then comes after the earlier ones
 * are used up, so the screen can be drawn in between. Each run builds a new Program, but the
 * screen, display, chip and directory belong to the fixture and carry over between runs of one
 * test.
 */
#include <gtest/gtest.h>

#include <functional>

#include "console/program_fixture.h"
#include "support/forwarding_keys.h"
#include "ui/key_codes.h"

namespace vextral::test {
namespace {

// The fields are f, fi, fref, att and the port address, as in Settings. The text is exactly what a
// save writes, so it serves both as input and as expected output.
constexpr const char* kDefaults = "10,9,100,0,888\r\n";

using ProgramTest = ProgramFixture;

// With f = 10 and fi = 9 the receiver lines show the sum, 19, and the difference, 1. The only key
// is the exit command, so the one burst counted is the start's.
TEST_F(ProgramTest, StartDrawsTheMainScreenAndProgramsTheChip) {
  writeSettings(kDefaults);
  EXPECT_EQ(run(keysFrom({"x"})), 0);

  EXPECT_EQ(screen.mode(), ScreenMode::Graphics);
  EXPECT_EQ(at(4, 10, 13), "Vextral      ");
  EXPECT_EQ(at(7, 38, 20), "RX frequencies:     ");
  EXPECT_EQ(at(8, 61, 17), "<l>  level ctrl. ");
  EXPECT_EQ(at(9, 35, 23), "-> upper  19.000000 MHz");
  EXPECT_EQ(at(10, 10, 23), "<1> f  =  10.000000 MHz");
  EXPECT_EQ(at(10, 61, 17), "<6> Att=   0.0 dB");
  EXPECT_EQ(at(11, 35, 23), "-> lower   1.000000 MHz");
  EXPECT_EQ(at(13, 10, 23), "<3> fr = 100.000000 MHz");
  EXPECT_EQ(at(13, 61, 16), "     single tone");
  EXPECT_EQ(at(14, 35, 23), "<4> fi =   9.000000 MHz");
  EXPECT_EQ(at(16, 10, 24), "<5> LPT addr.     = 888 ");
  EXPECT_EQ(at(23, 10, 23), "<s> fstep  1000.000 kHz");
  EXPECT_EQ(at(25, 10, 25), "<- / ->: freq. down / up ");
  EXPECT_EQ(at(27, 10, 21), "enter:  repeat pulses");
  EXPECT_EQ(at(29, 10, 68), "<F1> help,    <x> or <F7> out                                  tikra");
  EXPECT_EQ(screen.rowCharacters(30), std::string(80, ' '));

  EXPECT_EQ(screen.palette(0), 2621440);
  EXPECT_EQ(screen.palette(14), 12850);
  EXPECT_EQ(screen.palette(3), 2634240);
  EXPECT_EQ(screen.cell(4, 10).attr, 14);
  EXPECT_EQ(screen.cell(29, 10).attr, 14);
  EXPECT_EQ(screen.cell(10, 10).attr, 7);
  EXPECT_EQ(screen.foreground(), 7);

  EXPECT_EQ(chip().bursts(), 1);
  EXPECT_EQ(reg(5), 0x00400000u);
  EXPECT_EQ(reg(7), 0x00200161u);
  // The frequency word is 2^48 * f / fref with the fraction dropped: 281474976710656 * 10 / 100 =
  // 28147497671065.6, which gives 0x199999999999.
  EXPECT_EQ(reg(2), 0x199999999999u);
  EXPECT_EQ(reg(8), 0x0FFFu);
  EXPECT_EQ(reg(9), 0x0FFFu);
  EXPECT_EQ(settingsFile(), kDefaults);
  EXPECT_EQ(display.portStatus.back(), "simulated chip (--port=sim)");
}

// A command's keys on the default settings, then "x": the file it saves.
struct CommandCase {
  // The saved text is given without its line end, which the test adds; the initial text must bring
  // its own.
  const char* name;
  std::vector<KeyCode> keys;
  const char* saved;
  const char* initial = kDefaults;
};

class CommandTest : public ProgramFixture, public ::testing::WithParamInterface<CommandCase> {};

// The exit key is added here, so a case lists only the keys under test. Comparing the file also
// proves that the fields a command does not concern stay unchanged.
TEST_P(CommandTest, SavesWhatTheCommandsLeft) {
  writeSettings(GetParam().initial);
  std::vector<KeyCode> keys = GetParam().keys;
  keys.push_back("x");
  EXPECT_EQ(run(keys), 0) << fatalMessage;
  EXPECT_EQ(settingsFile(), std::string(GetParam().saved) + "\r\n");
}

// Gives the key the stated number of times, followed by the keys of one closing text, which may be
// empty.
std::vector<KeyCode> repeat(std::string_view key, int times, std::string_view then) {
  std::vector<KeyCode> keys;
  for (int i = 0; i < times; ++i) keys.emplace_back(key);
  for (KeyCode& key : keysFrom({then})) keys.push_back(key);
  return keys;
}

// The step starts at 1000 kHz, which is 1 MHz, so Right takes 10 to 11. Up makes it 10000 kHz, so
// Right gives 20, and a second Up changes nothing because 10000 is the limit. That limit applies
// when Up multiplies, not when a step is typed: s50000 moves f by the full 50 MHz. Right stops at
// half the reference, so even a start at 60 with a 100 MHz clock comes back to 50. Typed capitals
// H, P, K and M act as the arrow keys.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandTest,
    ::testing::Values(
        CommandCase{"FrequencyByF", keysFrom({"f7.0503\r"}), "7.0503,9,100,0,888"},
        CommandCase{"FrequencyBy1", keysFrom({"17.0503\r"}), "7.0503,9,100,0,888"},
        CommandCase{"ReferenceByR", keysFrom({"r200\r"}), "10,9,200,0,888"},
        CommandCase{"ReferenceBy3", keysFrom({"3125\r"}), "10,9,125,0,888"},
        CommandCase{"IfByI", keysFrom({"i10.7\r"}), "10,10.7,100,0,888"},
        CommandCase{"IfBy4", keysFrom({"4.455\r"}), "10,.455,100,0,888"},
        CommandCase{"PortByP", keysFrom({"p956\r"}), "10,9,100,0,956"},
        CommandCase{"PortBy5InHex", keysFrom({"5&H278\r"}), "10,9,100,0,632"},
        CommandCase{"AttenuationSignDropped", keysFrom({"a-6\r"}), "10,9,100,6,888"},
        CommandCase{"AttenuationBy6", keysFrom({"612.5\r"}), "10,9,100,12.5,888"},
        CommandCase{"RightAddsOneStep", keysFrom({keys::kRight}), "11,9,100,0,888"},
        CommandCase{"LeftTakesOneStep", keysFrom({keys::kLeft}), "9,9,100,0,888"},
        CommandCase{"TypedMActsAsRight", keysFrom({"M"}), "11,9,100,0,888"},
        CommandCase{"TypedKActsAsLeft", keysFrom({"K"}), "9,9,100,0,888"},
        CommandCase{"TypedStepThenRight", keysFrom({"s5\r", keys::kRight}), "10.005,9,100,0,888"},
        CommandCase{"UpMultipliesTheStep", keysFrom({keys::kUp, keys::kRight}), "20,9,100,0,888"},
        CommandCase{"UpStopsAt10000", keysFrom({keys::kUp, keys::kUp, keys::kRight}), "20,9,100,0,888"},
        CommandCase{"DownDividesTheStep", keysFrom({keys::kDown, keys::kRight}), "10.1,9,100,0,888"},
        CommandCase{"TypedPDividesTheStep", keysFrom({"P", keys::kRight}), "10.1,9,100,0,888"},
        CommandCase{"TypedHMultipliesTheStep", keysFrom({"H", keys::kRight}), "20,9,100,0,888"},
        CommandCase{"StepFloorIsTheSinglePrecisionThousandth", repeat(keys::kDown, 7, {keys::kRight}),
                    "10.0000010000001,9,100,0,888"},
        CommandCase{"StepFromTheFloorTimesTen",
                    [] {
                      // Six Downs take 1000 kHz to about 0.001 kHz, and Up makes that about 0.01
                      // kHz, so Right adds roughly 0.00001 MHz. The keys are put together here
                      // because repeat takes only one closing text.
                      auto keys = repeat(keys::kDown, 6, {});
                      keys.emplace_back(keys::kUp);
                      keys.emplace_back(keys::kRight);
                      return keys;
                    }(),
                    "10.0000100000005,9,100,0,888"},
        CommandCase{"UpperCaseCommandLettersDoNothing", keysFrom({"FSRIPLX"}), "10,9,100,0,888"},
        CommandCase{"UpStopsAtHalfTheReference", keysFrom({keys::kRight}), "50,9,100,0,888",
                    "60,9,100,0,888\r\n"},
        CommandCase{"DownStopsAtZero", keysFrom({keys::kLeft}), "0,9,100,0,888", "0.5,9,100,0,888\r\n"},
        CommandCase{"DownFromNegativeGivesZero", keysFrom({keys::kLeft}), "0,9,100,0,888",
                    "-3,9,100,0,888\r\n"},
        CommandCase{"UpFromNegativeMayStayNegative", keysFrom({keys::kRight}), "-2,9,100,0,888",
                    "-3,9,100,0,888\r\n"},
        CommandCase{"NegativeStepReversesTheArrows", keysFrom({"s-1000\r", keys::kRight}), "9,9,100,0,888"},
        CommandCase{"StepNotLimitedWhenTyped", keysFrom({"s50000\r", keys::kRight}), "60,9,1000,0,888",
                    "10,9,1000,0,888\r\n"},
        CommandCase{"TypedStepTimesTenIsLimited", keysFrom({"s50000\r", keys::kUp, keys::kRight}),
                    "20,9,100,0,888"},
        CommandCase{"ZeroStepLeavesTheFrequency", keysFrom({"s0\r", keys::kRight}), "10,9,100,0,888"},
        // The largest steps Up can multiply are taken, and limited by Up.
        CommandCase{"HugeStepTimesTenIsLimited", keysFrom({"s1D307\r", keys::kUp, keys::kRight}), "20,9,100,0,888"},
        CommandCase{"RefusedLineIsAskedAgain", keysFrom({"f1,5\r7\r"}), "7,9,100,0,888"}),
    [](const auto& info) { return std::string(info.param.name); });

// The file is written again for each key because the round before saved f = 2. Each run also
// starts with the 1000 kHz step again, so Right always leads from 1 to 2.
TEST_F(ProgramTest, ExitKeysAllSave) {
  for (std::string_view exitKey : {std::string_view("x"), std::string_view("A"), keys::kF7}) {
    dir.write("vextral.dat", "1,2,30,4,5\r\n");
    ScriptedKeySource keys(keysFrom({keys::kRight, exitKey}), ScriptedKeySource::AtEnd::EndOfInput);
    EXPECT_EQ(run(keys), 0);
    EXPECT_EQ(settingsFile(), "2,2,30,4,5\r\n") << "exit key " << KeyCode(exitKey).back();
  }
}

// Four entries in one run, each redrawing its own field. The receiver lines follow from the first
// two: 10.7 + 7.0503 = 17.7503 and 10.7 - 7.0503 = 3.6497, the lower one shown without a sign.
TEST_F(ProgramTest, EntriesRedisplayTheirFieldsAndClearThePromptLine) {
  writeSettings(kDefaults);
  EXPECT_EQ(run(keysFrom({"f7.0503\r", "i10.7\r", "r200\r", "s25\r", "x"})), 0);
  EXPECT_EQ(at(10, 18, 15), "   7.050300 MHz");
  EXPECT_EQ(at(14, 43, 15), "  10.700000 MHz");
  EXPECT_EQ(at(13, 18, 15), " 200.000000 MHz");
  EXPECT_EQ(at(23, 20, 13), "   25.000 kHz");
  EXPECT_EQ(at(9, 35, 23), "-> upper  17.750300 MHz");
  EXPECT_EQ(at(11, 35, 23), "-> lower   3.649700 MHz");
  EXPECT_EQ(at(19, 10, 30), std::string(30, ' '));
  // The conversion to an integer drops the fraction, as the chip's word does. The reference is the
  // 200 typed after f, so the word must have been sent again after that entry.
  EXPECT_EQ(reg(2), static_cast<std::uint64_t>(281474976710656.0 * 7.0503 / 200));
}

// Ctrl+C ends the run while the prompt is still open. The prompt line is therefore not cleared and
// can be read after the run.
TEST_F(ProgramTest, PromptIsYellowOnThePromptLine) {
  writeSettings(kDefaults);
  ScriptedKeySource keys(keysFrom({"f"}), ScriptedKeySource::AtEnd::EndOfInput);
  keys.then(keysFrom({"\x03"}));
  keys.setRedirected(true);
  EXPECT_EQ(run(keys), 0);
  EXPECT_EQ(at(19, 10, 13), "f  / MHz : ? ");
  EXPECT_EQ(screen.cell(19, 10).attr, 14);
}

// The one burst is the start's: neither the new address nor the exit command sends another. The
// field and the cleared prompt line show that the entry itself was taken.
TEST_F(ProgramTest, PortEntryDoesNotProgramTheChipUntilTheNextBurst) {
  writeSettings(kDefaults);
  ScriptedKeySource keys(keysFrom({"p956\r"}), ScriptedKeySource::AtEnd::EndOfInput);
  keys.then(keysFrom({"x"}));
  EXPECT_EQ(run(keys), 0);
  EXPECT_EQ(chip().bursts(), 1);
  EXPECT_EQ(at(16, 10, 24), "<5> LPT addr.     = 956 ");
  EXPECT_EQ(at(19, 10, 30), std::string(30, ' '));
}

// One burst at the start and one for each Enter make three, and the frequency register is written
// in every one of them with the same word.
TEST_F(ProgramTest, EnterResendsTheSameBurst) {
  writeSettings(kDefaults);
  EXPECT_EQ(run(keysFrom({"\r\r", "x"})), 0);
  EXPECT_EQ(chip().bursts(), 3);
  EXPECT_EQ(chip().registerWrites(2), 3);
  EXPECT_EQ(reg(2), 0x199999999999u);
}

// Capital L is among these keys although small l switches the output stage. The single frame is
// the one drawn at the start.
TEST_F(ProgramTest, UnlistedKeysChangeNothing) {
  writeSettings(kDefaults);
  const std::vector<KeyCode> idle = keysFrom({"zq!L", keys::kF2, keys::kHome, keys::kPgDn, keys::kIns});
  std::vector<KeyCode> keys = idle;
  keys.push_back("x");
  EXPECT_EQ(run(keys), 0);
  EXPECT_EQ(chip().bursts(), 1);
  ASSERT_GE(display.frames.size(), 1u);
  EXPECT_EQ(display.frames.size(), 1u) << "a key that does nothing must not redraw";
}

TEST_F(ProgramTest, ArrowsRedisplayTheStep) {
  writeSettings(kDefaults);
  EXPECT_EQ(run(keysFrom({keys::kUp, "x"})), 0);
  EXPECT_EQ(at(23, 20, 13), "10000.000 kHz");
  EXPECT_EQ(chip().bursts(), 1) << "the step keys do not program the chip";
}

// An attenuation can still be typed with the inverse sinc on. The field then shows the number in
// attribute 8, but register 9 keeps its one write from the start, since neither the l burst nor
// the a3 burst includes it.
TEST_F(ProgramTest, SincToggleSwitchesTheOutputStage) {
  writeSettings("10,9,100,6,888\r\n");
  ScriptedKeySource keys(keysFrom({"l"}), ScriptedKeySource::AtEnd::EndOfInput);
  keys.then(keysFrom({"a3\r"})).then(keysFrom({"x"}));
  EXPECT_EQ(run(keys), 0);
  EXPECT_EQ(at(8, 61, 17), "<l>  inv.sinc on ");
  EXPECT_EQ(reg(7), 0x00200101u);
  EXPECT_EQ(chip().registerWrites(9), 1) << "no multiplier is sent with the inverse sinc on";
  EXPECT_EQ(at(10, 69, 9), "   3.0 dB");
  for (int column = 69; column <= 77; ++column) EXPECT_EQ(screen.cell(10, column).attr, 8) << column;
  // The drawing colour must be back at 7 after the field is drawn in 8, or later text would take
  // the wrong attribute.
  EXPECT_EQ(screen.foreground(), 7);
}

// Switching back sends the multiplier again, computed from the attenuation kept meanwhile: 4095 *
// 10^(-6/20) is about 2052.4, cut to 2052.
TEST_F(ProgramTest, SincToggleTwiceReturnsToLevelControl) {
  writeSettings("10,9,100,6,888\r\n");
  EXPECT_EQ(run(keysFrom({"l", "l", "x"})), 0);
  EXPECT_EQ(at(8, 61, 17), "<l>  level ctrl. ");
  EXPECT_EQ(at(10, 69, 9), "   6.0 dB");
  EXPECT_EQ(reg(7), 0x00200161u);
  EXPECT_EQ(reg(9), 2052u);
}

// Switching the inverse sinc on replaces the number with dashes. A value typed after that is shown
// as a number again, as SincToggleSwitchesTheOutputStage checks.
TEST_F(ProgramTest, SincOnShowsDashesInPlaceOfTheAttenuation) {
  writeSettings(kDefaults);
  EXPECT_EQ(run(keysFrom({"l", "x"})), 0);
  EXPECT_EQ(at(10, 69, 9), " ------- ");
}

// At 72.25 dB the multiplier is 4095 * 10^(-72.25/20), about 0.999, which is cut to 0. The field
// then shows the word in place of a number.
TEST_F(ProgramTest, AttenuationBeyondTheMultiplierShowsMax) {
  writeSettings(kDefaults);
  EXPECT_EQ(run(keysFrom({"a72.25\r", "x"})), 0);
  EXPECT_EQ(at(10, 69, 9), " - max - ");
  EXPECT_EQ(reg(9), 0u);
}

// Each help key comes in a batch of its own, so that each page is presented before the next key
// turns it. Space, PgDn and capital Q all turn one page on, which gives pages 1, 2, 3 and 1.
TEST_F(ProgramTest, HelpPagesTurnAndLeaveThenTheScreenIsRebuilt) {
  writeSettings(kDefaults);
  ScriptedKeySource keys(keysFrom({"l", keys::kUp, keys::kF1}), ScriptedKeySource::AtEnd::EndOfInput);
  keys.then(keysFrom({" "})).then(keysFrom({keys::kPgDn})).then(keysFrom({"Q"})).then(keysFrom({keys::kEsc}));
  keys.then(keysFrom({"x"}));
  EXPECT_EQ(run(keys), 0);

  std::vector<std::string> pages;
  // Each page is recognised by a text that the other two do not have, so a frame adds at most one
  // entry and frames of the main screen add none.
  for (const auto& frame : display.frames) {
    if (frame.text.find("Remarks on Vextral") != std::string::npos) pages.push_back("1");
    if (frame.text.find("Stroke the following keys") != std::string::npos) pages.push_back("2");
    if (frame.text.find("(esc out  space bar back)") != std::string::npos) pages.push_back("3");
  }
  EXPECT_EQ(pages, (std::vector<std::string>{"1", "2", "3", "1"}));

  const auto* page1 = display.frameWith("Remarks on Vextral");
  ASSERT_NE(page1, nullptr);
  EXPECT_EQ(page1->text.substr(0, page1->text.find("****")), "\n\n    ");
  // The start, the l command and the return from the help send one burst each; Up sends none.
  EXPECT_EQ(chip().bursts(), 3);
}

// Reading the help changes nothing: the step and the output stage stay, the
// main screen shows them as before, and the same registers go out again.
struct HelpCase {
  const char* name;
  std::vector<KeyCode> before;
  const char* step;
  const char* outputStage;
  const char* attField;
  std::uint64_t controlWord;
  int bursts;            // the help's burst the last of them
  int multiplierWrites;  // of the Q multiplier, in all of them
};

class HelpKeepsTheState : public ProgramFixture, public ::testing::WithParamInterface<HelpCase> {};

// The x after the Esc ends the run without redrawing, so the screen still holds the main page as
// it was rebuilt on leaving the help.
TEST_P(HelpKeepsTheState, StepAndOutputStageAsTheyWere) {
  const HelpCase& c = GetParam();
  writeSettings("10,9,100,6,888\r\n");
  ScriptedKeySource keys(c.before, ScriptedKeySource::AtEnd::EndOfInput);
  keys.then(keysFrom({keys::kF1})).then(keysFrom({keys::kEsc})).then(keysFrom({"x"}));
  EXPECT_EQ(run(keys), 0);
  EXPECT_EQ(at(23, 10, 23), c.step);
  EXPECT_EQ(at(8, 61, 17), c.outputStage);
  EXPECT_EQ(at(10, 69, 9), c.attField);
  EXPECT_EQ(reg(7), c.controlWord);
  EXPECT_EQ(chip().bursts(), c.bursts);
  EXPECT_EQ(chip().registerWrites(9), c.multiplierWrites);
}

// First case: the start, l and the return from the help make 3 bursts, and only the start's
// carries the multiplier because the inverse sinc is on afterwards. Second case: the start, the
// step entry, two l and the help make 5, and only the burst of the first l goes without the
// multiplier, which leaves 4 writes.
INSTANTIATE_TEST_SUITE_P(
    Help, HelpKeepsTheState,
    ::testing::Values(HelpCase{"InverseSincAndALargerStep", keysFrom({"l", keys::kUp}), "<s> fstep 10000.000 kHz",
                               "<l>  inv.sinc on ", " ------- ", 0x00200101, 3, 1},
                      HelpCase{"LevelControlAndATypedStep", keysFrom({"s12.5\r", "l", "l"}),
                               "<s> fstep    12.500 kHz", "<l>  level ctrl. ", "   6.0 dB", 0x00200161, 5, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramTest, HelpKeysThatLeaveTurnOrDoNothing) {
  struct Case {
    std::vector<KeyCode> keys;
    int pageShown;  // after the keys, before the leaving Esc
  };
  // Small a, small q, F1, Up and Enter leave page one as it is. Capital Q and PgDn turn to page
  // two, and three spaces go once round all the pages to page one.
  const std::vector<Case> cases = {
      {keysFrom({"a"}), 1},       {keysFrom({"q"}), 1},           {keysFrom({keys::kF1}), 1},
      {keysFrom({"Q"}), 2},       {keysFrom({keys::kPgDn}), 2},  {keysFrom({"   "}), 1},
      {keysFrom({keys::kUp}), 1}, {keysFrom({"\r"}), 1},
  };
  for (const Case& c : cases) {
    // The screen and the recorded frames outlive a run, so both are reset before each case;
    // otherwise the frames of an earlier case could be taken for this one's.
    TextScreen fresh;
    screen = fresh;
    display.frames.clear();
    writeSettings(kDefaults);
    ScriptedKeySource keys(keysFrom({keys::kF1}), ScriptedKeySource::AtEnd::EndOfInput);
    keys.then(c.keys).then(keysFrom({keys::kEsc})).then(keysFrom({"x"}));
    EXPECT_EQ(run(keys), 0);
    ASSERT_GE(display.frames.size(), 3u);
    // The last frame is the main screen drawn after the Esc, so the one before it is the last that
    // the help showed. The size check above keeps the index valid.
    const std::string& lastHelpFrame = display.frames[display.frames.size() - 2].text;
    const char* marker = c.pageShown == 1 ? "Remarks on Vextral" : "Stroke the following keys";
    EXPECT_NE(lastHelpFrame.find(marker), std::string::npos) << "keys " << ::testing::PrintToString(c.keys);
  }
}

// On the main screen F7 and capital A save and exit. Here they must end only the help, which the
// saved 11 proves: the Right after them still reached the main screen.
TEST_F(ProgramTest, LeavingHelpByF7OrCapitalADoesNotEndTheProgram) {
  for (std::string_view leave : {keys::kF7, std::string_view("A"), keys::kEsc}) {
    writeSettings(kDefaults);
    ScriptedKeySource keys(keysFrom({keys::kF1}), ScriptedKeySource::AtEnd::EndOfInput);
    keys.then(keysFrom({leave})).then(keysFrom({keys::kRight, "x"}));
    EXPECT_EQ(run(keys), 0);
    EXPECT_EQ(settingsFile(), "11,9,100,0,888\r\n");
  }
}

// All keys are there from the start. The two spaces and the Esc must go to the help and the x to
// the main screen, with no key lost or taken twice. The second burst is the one sent on leaving
// the help.
TEST_F(ProgramTest, HelpKeysTypedAheadAreHandledInOrder) {
  writeSettings(kDefaults);
  EXPECT_EQ(run(keysFrom({keys::kF1, "  ", keys::kEsc, "x"})), 0);
  EXPECT_EQ(screen.mode(), ScreenMode::Graphics);
  EXPECT_EQ(at(4, 10, 7), "Vextral");
  EXPECT_EQ(chip().bursts(), 2);
}

// The first batch is empty so that the message screen is drawn before Enter answers it. The file
// is missing before graphics mode is set, so the message appears on the 25-row start-up screen.
// The exit then creates the file with the defaults.
TEST_F(ProgramTest, MissingFileShowsTheMessageOnTheStartUpScreenThenUsesDefaults) {
  ScriptedKeySource keys({}, ScriptedKeySource::AtEnd::EndOfInput);
  keys.then(keysFrom({"\r"})).then(keysFrom({"x"}));
  EXPECT_EQ(run(keys), 0);

  ASSERT_FALSE(display.frames.empty());
  const auto& message = display.frames.front();
  EXPECT_EQ(message.mode, ScreenMode::StartupText);
  std::vector<std::string> rows;
  std::stringstream text(message.text);
  for (std::string row; std::getline(text, row);) rows.push_back(row);
  ASSERT_EQ(rows.size(), 25u);
  // Index 12 is row 13, and 24 blanks put the text at column 25.
  EXPECT_EQ(rows[12], std::string(24, ' ') + "DATAFILE NOT FOUND");
  EXPECT_EQ(rows[14], std::string(24, ' ') + "Default values used");
  EXPECT_EQ(rows[16], std::string(24, ' ') + "Press any key.?");
  EXPECT_EQ(settingsFile(), kDefaults);
}

// The file ends before the fifth field. The first three values go back to their defaults, but the
// attenuation, already read as 5, stays.
TEST_F(ProgramTest, RecoveryKeepsTheAttenuationAlreadyRead) {
  writeSettings("7,8,9,5");
  ScriptedKeySource keys({}, ScriptedKeySource::AtEnd::EndOfInput);
  keys.then(keysFrom({"\r"})).then(keysFrom({"x"}));
  EXPECT_EQ(run(keys), 0);
  EXPECT_EQ(settingsFile(), "10,9,100,5,888\r\n");
}

// The prompt reads a line and not a single key, so the x here is refused text and not the exit
// command. An empty line is accepted, and the last x then ends the run.
TEST_F(ProgramTest, RecoveryPromptRefusesTextOtherThanANumber) {
  ScriptedKeySource keys({}, ScriptedKeySource::AtEnd::EndOfInput);
  keys.then(keysFrom({"x\r"})).then(keysFrom({"\r"})).then(keysFrom({"x"}));
  EXPECT_EQ(run(keys), 0);
  const auto* retry = display.frameWith("Redo from start");
  ASSERT_NE(retry, nullptr);
  EXPECT_EQ(retry->mode, ScreenMode::StartupText);
}

// The recovery is granted once in a run. A second error ends it with status 255, and its message
// must be both on the screen and in fatalMessage.
TEST_F(ProgramTest, SecondErrorOfARunEndsItWithItsMessage) {
  ScriptedKeySource keys({}, ScriptedKeySource::AtEnd::EndOfInput);
  // The recovery of the missing file, then the burst Enter sends fails.
  faultingPort.failBursts({2});
  keys.then(keysFrom({"\r"})).then(keysFrom({"\r"}));
  EXPECT_EQ(run(keys), 255);
  EXPECT_EQ(fatalMessage, "Overflow in chip programming");
  EXPECT_FALSE(settingsFileExists()) << "an error that ends the program saves nothing";
  EXPECT_NE(screen.dumpText().find("Overflow in chip programming"), std::string::npos);
}

// A reference of 0 is read from the file without an error and fails only in the start's burst. By
// then the screen is in graphics mode, unlike with a missing file. After the recovery the chip
// must hold the word for the defaults.
TEST_F(ProgramTest, BurstFaultAtStartShowsTheMessageOnTheGraphicsScreen) {
  writeSettings("10,9,0,0,888\r\n");
  ScriptedKeySource keys({}, ScriptedKeySource::AtEnd::EndOfInput);
  keys.then(keysFrom({"\r"})).then(keysFrom({"x"}));
  EXPECT_EQ(run(keys), 0);
  const auto* message = display.frameWith("DATAFILE NOT FOUND");
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->mode, ScreenMode::Graphics);
  EXPECT_EQ(at(13, 10, 23), "<3> fr = 100.000000 MHz");
  EXPECT_EQ(reg(2), 0x199999999999u);
  EXPECT_EQ(settingsFile(), kDefaults);
}

// The 5 kHz step must have been shown once before the error, or the final 1000 kHz would not prove
// that the recovery reset it.
TEST_F(ProgramTest, FaultingCommandGoesToTheRecovery) {
  writeSettings(kDefaults);
  // A step of its own (its entry sends burst 2), then a burst that fails:
  // the recovery sets the step back as well.
  faultingPort.failBursts({3});
  ScriptedKeySource keys(keysFrom({"s5\r", "\r"}), ScriptedKeySource::AtEnd::EndOfInput);
  keys.then(keysFrom({"\r"})).then(keysFrom({"x"}));
  EXPECT_EQ(run(keys), 0);
  const auto* message = display.frameWith("DATAFILE NOT FOUND");
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->mode, ScreenMode::Graphics);
  EXPECT_NE(display.frameWith("<s> fstep     5.000 kHz"), nullptr);
  EXPECT_EQ(at(23, 10, 23), "<s> fstep  1000.000 kHz");
}

// A value the chip cannot be programmed with, typed at its prompt: refused
// there like a line that is not a number, with the reason on the status
// line, the old value kept and nothing sent. The refusal is looked at when
// the program waits at the prompt again; Ctrl+C then ends the run there.
struct TypedRefusalCase {
  const char* name;
  std::vector<KeyCode> setup;  // keys before the entry, each run to its end
  const char* entry;           // the entry's key and the typed line
  const char* reason;
  // The test compares f, fi, fref and att with these values; the port address is not compared.
  Settings kept;
  const char* stepField = "<s> fstep  1000.000 kHz";
};

class TypedRefusal : public ProgramFixture, public ::testing::WithParamInterface<TypedRefusalCase> {};

// Keeps the number of bursts and the last frame at the first wait for a key.
class AtFirstWait final : public test::ForwardingKeys {
 public:
  AtFirstWait(KeySource& keys, std::function<void()> look) : ForwardingKeys(keys), look_(std::move(look)) {}
  void prepareWait(WaitSet& wait) override {
    // The function is taken out of the member before it is called, so it runs once. Later waits
    // are only passed on and cannot overwrite what was recorded at the refusal.
    if (look_) std::exchange(look_, nullptr)();
    ForwardingKeys::prepareWait(wait);
  }

 private:
  std::function<void()> look_;
};

// The setup and the refused entry form the first batch, so the first wait for a key comes when the
// prompt asks again. Ctrl+C is the second batch and ends the run there. The file must still hold
// the defaults even where the setup changed a value.
TEST_P(TypedRefusal, AsksAgainAndKeepsTheValue) {
  const TypedRefusalCase& c = GetParam();
  writeSettings(kDefaults);
  std::vector<KeyCode> typed = c.setup;
  for (const KeyCode& key : keysFrom({c.entry, "\r"})) typed.push_back(key);
  ScriptedKeySource script(typed, ScriptedKeySource::AtEnd::EndOfInput);
  script.then(keysFrom({"\x03"}));
  script.setRedirected(true);
  // In a setup each Enter closes one entry and each l is one switch, and both send one burst. For
  // the setup r1D293, f1D293 this gives 2, so 3 bursts are expected with the start's.
  const int setupBursts = [&] {
    int bursts = 0;
    for (const KeyCode& key : c.setup) bursts += key == "\r" || key == "l" ? 1 : 0;
    return bursts;
  }();
  // Stays at -1 if the program never waits for a key, which fails the comparison below.
  int burstsAtRefusal = -1;
  std::string frameAtRefusal;
  std::string statusAtRefusal;
  AtFirstWait keys(script, [&] {
    burstsAtRefusal = chip().bursts();
    frameAtRefusal = display.lastFrame;
    statusAtRefusal = display.lastPortStatus();
  });
  EXPECT_EQ(run(keys), 0) << fatalMessage;
  EXPECT_EQ(burstsAtRefusal, 1 + setupBursts) << "nothing is sent for a refused value";
  EXPECT_EQ(chip().bursts(), burstsAtRefusal);
  EXPECT_NE(frameAtRefusal.find("Redo from start"), std::string::npos) << frameAtRefusal;
  EXPECT_EQ(statusAtRefusal, "simulated chip (--port=sim); " + std::string(c.reason));
  EXPECT_EQ(settings.f, c.kept.f);
  EXPECT_EQ(settings.fi, c.kept.fi);
  EXPECT_EQ(settings.fref, c.kept.fref);
  EXPECT_EQ(settings.att, c.kept.att);
  EXPECT_EQ(at(23, 10, 23), c.stepField);
  EXPECT_EQ(settingsFile(), kDefaults) << "nothing is saved after Ctrl+C";
}

const Settings kDefaultSettings{10, 9, 100, 0, 888};
// Needed to bring f + fi out of range: 10 MHz added to the largest double is lost in rounding,
// while 1D293 is large enough to overflow it.
const Settings kHugeFrequencies{1e293, 9, 1e293, 0, 888};
const char* const kBeyondTheClock = "7050000 MHz is beyond what a 100 MHz clock can make (f is in MHz)";
const char* const kClockAboveZero = "the reference clock must be above 0 MHz";
const char* const kAttenuationBeyond =
    "100000 dB is beyond the arithmetic; from 72.3 dB on it is - max - (att is in dB)";

// A frequency is refused from 16384 times the clock on: 1638400 / 100 is exactly 16384, and
// 7050000 / 100 is 70500. The same ratio refuses a clock of .0001 for 10 MHz, since it is 100000.
// An empty line counts as 0, and so does 12 erased by Esc, which a clock cannot be. A step of
// 1D308 is refused because ten times that exceeds the largest double, while 1D307 can still be
// multiplied.
INSTANTIATE_TEST_SUITE_P(
    Prompts, TypedRefusal,
    ::testing::Values(
        TypedRefusalCase{"FrequencyInHertz", {}, "f7050000", kBeyondTheClock, kDefaultSettings},
        TypedRefusalCase{"FrequencyInHertzByKey1", {}, "17050000", kBeyondTheClock, kDefaultSettings},
        TypedRefusalCase{"FrequencyAtTheClockLimit", {}, "f1638400",
                         "1638400 MHz is beyond what a 100 MHz clock can make (f is in MHz)", kDefaultSettings},
        TypedRefusalCase{"FrequencyBeyondTheDoubles", {}, "f1D300",
                         "1D+300 MHz is beyond what a 100 MHz clock can make (f is in MHz)", kDefaultSettings},
        TypedRefusalCase{"NegativeFrequency", {}, "f-5", "-5 MHz is below what the chip can make (f is in MHz)",
                         kDefaultSettings},
        TypedRefusalCase{"ReferenceZero", {}, "r0", kClockAboveZero, kDefaultSettings},
        TypedRefusalCase{"ReferenceEmptyLine", {}, "r", kClockAboveZero, kDefaultSettings},
        TypedRefusalCase{"ReferenceEscThenEnter", {}, "312\x1b", kClockAboveZero, kDefaultSettings},
        TypedRefusalCase{"NegativeReferenceByKey3", {}, "3-100", kClockAboveZero, kDefaultSettings},
        TypedRefusalCase{"ReferenceTooSmallForTheFrequency", {}, "r.0001",
                         "a 0.0001 MHz clock cannot make the 10 MHz output (fref is in MHz)", kDefaultSettings},
        // f + fi and f - fi beyond the largest double.
        TypedRefusalCase{"IntermediateFrequencyBeyondTheArithmetic", keysFrom({"r1D293\r", "f1D293\r"}),
                         "i1.7976931348623157D308",
                         "1.79769313486231D+308 MHz with the output at 1D+293 MHz is beyond the arithmetic (IF is in "
                         "MHz)",
                         kHugeFrequencies},
        TypedRefusalCase{"IntermediateFrequencyByKey4", keysFrom({"r1D293\r", "f1D293\r"}),
                         "4-1.7976931348623157D308",
                         "-1.79769313486231D+308 MHz with the output at 1D+293 MHz is beyond the arithmetic (IF is in "
                         "MHz)",
                         kHugeFrequencies},
        TypedRefusalCase{"AttenuationBeyondTheArithmetic", {}, "a100000", kAttenuationBeyond, kDefaultSettings},
        TypedRefusalCase{"NegativeAttenuationByKey6", {}, "6-100000", kAttenuationBeyond, kDefaultSettings},
        TypedRefusalCase{"AttenuationWithTheInverseSincOn", keysFrom({"l"}), "a100000", kAttenuationBeyond,
                         kDefaultSettings},
        // Up multiplies the step by 10.
        TypedRefusalCase{"StepTooLargeToMultiply", {}, "s1e308", "1D+308 kHz is too large a step (the step is in kHz)",
                         kDefaultSettings},
        TypedRefusalCase{"NegativeStepTooLargeToMultiply", keysFrom({"s25\r"}), "s-1.7976931348623157D308",
                         "-1.79769313486231D+308 kHz is too large a step (the step is in kHz)", kDefaultSettings,
                         "<s> fstep    25.000 kHz"}),
    [](const auto& info) { return std::string(info.param.name); });

// A port address beyond 16 bits is refused by the number's own grammar, as
// "Overflow" before "Redo from start"; the address stays.
TEST_F(ProgramTest, PortPromptRefusesAnAddressBeyondSixteenBits) {
  long long bursts = 0;  // the simulated chip counts on from run to run
  // A signed 16-bit number goes from -32768 to 32767, so -32769 is just below it. &H10000 needs a
  // seventeenth bit, and 1D309 is beyond even a double.
  for (const char* typed : {"40000", "-32769", "&H10000", "1D309"}) {
    SCOPED_TRACE(typed);
    writeSettings(kDefaults);
    ScriptedKeySource keys(keysFrom({"p", typed, "\r"}), ScriptedKeySource::AtEnd::EndOfInput);
    keys.then(keysFrom({"\x03"}));
    keys.setRedirected(true);
    EXPECT_EQ(run(keys), 0) << fatalMessage;
    EXPECT_EQ(at(21, 1, 8), "Overflow") << screen.dumpText();
    EXPECT_EQ(at(22, 1, 15), "Redo from start");
    EXPECT_EQ(settings.lptAddr, 888);
    EXPECT_EQ(chip().bursts(), ++bursts) << "the start's burst only";
    EXPECT_EQ(settingsFile(), kDefaults);
  }
}

// An arrow key that would take the output where the chip cannot be
// programmed leaves it where it is, sends nothing and says why. A negative
// step turns the arrows round, so Left can carry the output past the clock.
struct ArrowRefusalCase {
  const char* name;
  const char* file;
  const char* step;  // the step's entry, which sends one burst
  std::string_view arrow;
  const char* reason;
  double keptFMHz;
};

class ArrowRefusal : public ProgramFixture, public ::testing::WithParamInterface<ArrowRefusalCase> {};

// The step entry sends the second burst, so a count of 2 shows that the arrow sent nothing. The
// reason is looked for among all status lines shown, not just the last one.
TEST_P(ArrowRefusal, LeavesTheOutputAndSaysWhy) {
  const ArrowRefusalCase& c = GetParam();
  writeSettings(c.file);
  EXPECT_EQ(run(keysFrom({c.step, "\r", c.arrow, "x"})), 0) << fatalMessage;
  EXPECT_EQ(chip().bursts(), 2) << "the start's burst and the step entry's only";
  EXPECT_EQ(settings.f, c.keptFMHz);
  EXPECT_TRUE(statusLineShowed(c.reason)) << display.lastPortStatus();
}

// A step of -1D10 kHz is -10000000 MHz. Left subtracts it, 10 + 10000000 = 10000010, and Right
// adds it, 10 - 10000000 = -9999990. In the third case Right is first held at half the clock,
// 5D+299 MHz, and only the sum with the huge IF overflows; at 10 MHz the same IF can be
// programmed.
INSTANTIATE_TEST_SUITE_P(
    Arrows, ArrowRefusal,
    ::testing::Values(
        ArrowRefusalCase{"LeftWithANegativeStepPastTheClock", kDefaults, "s-1D10", keys::kLeft,
                         "10000010 MHz is beyond what a 100 MHz clock can make (f is in MHz)", 10},
        ArrowRefusalCase{"RightWithANegativeStepPastTheClock", kDefaults, "s-1D10", keys::kRight,
                         "-9999990 MHz is beyond what a 100 MHz clock can make (f is in MHz)", 10},
        // Up to half the clock, where the IF added leaves the doubles.
        ArrowRefusalCase{"RightWithAHugeIF", "10,1.7976931348623157D308,1D300,0,888\r\n", "s1D307", keys::kRight,
                         "5D+299 MHz with the IF at 1.79769313486231D+308 MHz is beyond the arithmetic (f is in MHz)",
                         10}),
    [](const auto& info) { return std::string(info.param.name); });

// Values that can be programmed are taken as they always were, an empty line
// as 0 where 0 can be programmed.
TEST_F(ProgramTest, ValuesThatCanBeProgrammedAreTaken) {
  writeSettings(kDefaults);
  EXPECT_EQ(run(keysFrom({"f70\r", "i\r", "a\r", "r.005\r", "x"})), 0) << fatalMessage;
  EXPECT_EQ(settingsFile(), "70,0,.005,0,888\r\n");
  EXPECT_EQ(display.portStatus, std::vector<std::string>{"simulated chip (--port=sim)"}) << "no notice";
  ASSERT_FALSE(display.chipView.empty());
  EXPECT_NE(display.chipView.back().find("alias"), std::string::npos) << "f above fref / 2 is still noted";
}

// Keys that run an action on the file system once the program is up.
class KeysAfter final : public test::ForwardingKeys {
 public:
  KeysAfter(KeySource& keys, std::function<void()> action) : ForwardingKeys(keys), action_(std::move(action)) {}
  std::optional<KeyCode> poll() override {
    // Runs before the first key is asked for, and only once, because the exchange leaves the
    // member empty.
    if (action_) std::exchange(action_, nullptr)();
    return ForwardingKeys::poll();
  }

 private:
  std::function<void()> action_;
};

// Removing the folder makes every save fail. The first failure is recovered from with f still at
// 11, and the second ends the program.
TEST_F(ProgramTest, FailedSaveKeepsTheValuesOnceThenEndsTheProgram) {
  const auto folder = dir.path() / "bench";
  dir.write("bench/vextral.dat", kDefaults);
  ScriptedKeySource script(keysFrom({keys::kRight, "x"}), ScriptedKeySource::AtEnd::EndOfInput);
  script.then(keysFrom({"\r"})).then(keysFrom({"x"}));
  KeysAfter keys(script, [&] { std::filesystem::remove_all(folder); });
  // Built here and not by run, which always uses the fixture's own directory. The fixture's frames
  // pointer stays null, so no port line is set, and the notice stands alone on the status line.
  Program program(screen, display, keys, *port, folder);
  EXPECT_EQ(program.run(), 255);
  EXPECT_EQ(program.fatalMessage(), "Path not found in settings save");
  EXPECT_NE(display.frameWith("DATAFILE NOT FOUND"), nullptr);
  EXPECT_TRUE(statusLineShowed("vextral.dat: not saved (Path not found); the next exit tries again"))
      << ::testing::PrintToString(display.portStatus);
  EXPECT_EQ(program.settings().f, 11) << "the operator's values stay after a failed save";
  EXPECT_NE(screen.dumpText().find("<1> f  =  11.000000 MHz"), std::string::npos) << screen.dumpText();
}

// Keys that change the file system just before each "x" reaches the program:
// the first action before the first exit command, and so on.
class BeforeEachExit final : public test::ForwardingKeys {
 public:
  BeforeEachExit(KeySource& keys, std::vector<std::function<void()>> actions)
      : ForwardingKeys(keys), actions_(std::move(actions)) {}
  std::optional<KeyCode> poll() override {
    std::optional<KeyCode> key = ForwardingKeys::poll();
    // The action runs after the x is read but before the program receives it, so the save meets
    // the changed file system. An x beyond the last action is passed on without one.
    if (key && *key == "x" && next_ < actions_.size()) actions_[next_++]();
    return key;
  }

 private:
  std::vector<std::function<void()>> actions_;
  std::size_t next_ = 0;
};

// The first Right gives 11 and the second 12. The saved 12 shows that the failed save neither
// reset the frequency nor used up the later exit.
TEST_F(ProgramTest, NextExitAfterAFailedSaveTriesAgain) {
  writeSettings(kDefaults);
  const auto file = dir.file("vextral.dat");
  ScriptedKeySource script(keysFrom({keys::kRight, "x"}), ScriptedKeySource::AtEnd::EndOfInput);
  script.then(keysFrom({"\r"})).then(keysFrom({keys::kRight, "x"}));
  // A directory of that name refuses the first save and is gone by the second.
  BeforeEachExit keys(script, {[&] {
                                 std::filesystem::remove(file);
                                 std::filesystem::create_directory(file);
                               },
                               [&] { std::filesystem::remove(file); }});
  EXPECT_EQ(run(keys), 0) << fatalMessage;
  EXPECT_EQ(settingsFile(), "12,9,100,0,888\r\n");
}

// The first error of a run and what the recovery says it was for, with what
// the run saves after it (Enter at the message screen, then x).
struct RecoveryCase {
  const char* name;
  const char* file;  // nullptr: none
  const char* cause;
  const char* saved;
};

class RecoveryTest : public ProgramFixture, public ::testing::WithParamInterface<RecoveryCase> {};

// Enter answers the message screen and x saves, so the file shows which values the recovery chose.
// Status 0 also shows that the burst sent with those values did not fail.
TEST_P(RecoveryTest, SaysItsCauseAndLeavesValuesThatCanBeProgrammed) {
  const RecoveryCase& c = GetParam();
  if (c.file != nullptr) writeSettings(c.file);
  ScriptedKeySource keys({}, ScriptedKeySource::AtEnd::EndOfInput);
  keys.then(keysFrom({"\r"})).then(keysFrom({"x"}));
  EXPECT_EQ(run(keys), 0) << fatalMessage;
  EXPECT_NE(display.frameWith("DATAFILE NOT FOUND"), nullptr) << "the message screen stays as it is";
  EXPECT_EQ(settingsFile(), c.saved);
  EXPECT_TRUE(statusLineShowed(c.cause)) << ::testing::PrintToString(display.portStatus);
}

// The recovery keeps an attenuation only if it can be programmed: 12.5 stays, while -20 and 1e30
// become 0. The cause names the first thing that failed, so the file with -20 still reports its
// reference of 0. 1e30 is read and fails only in the programming, but 1E39 already overflows while
// field 4 is read.
INSTANTIATE_TEST_SUITE_P(
    Causes, RecoveryTest,
    ::testing::Values(
        RecoveryCase{"MissingFile", nullptr, "vextral.dat: not found", kDefaults},
        RecoveryCase{"ReferenceZero", "10,9,0,0,888\r\n", "vextral.dat: reference clock 0 cannot be programmed",
                     kDefaults},
        RecoveryCase{"FrequencyInHertz", "7050000,9,100,0,888\r\n",
                     "vextral.dat: f 7050000 MHz is beyond what a 100 MHz clock can make", kDefaults},
        RecoveryCase{"AttenuationOverflowsTheMultiplier", "7,9,100,1e30,888\r\n",
                     "vextral.dat: attenuation 1E+30 dB cannot be programmed", kDefaults},
        RecoveryCase{"AttenuationBelowTheMultipliersRange", "7,9,0,-20,888\r\n",
                     "vextral.dat: reference clock 0 cannot be programmed", kDefaults},
        RecoveryCase{"AttenuationThatCanBeProgrammedIsKept", "7,9,0,12.5,888\r\n",
                     "vextral.dat: reference clock 0 cannot be programmed", "10,9,100,12.5,888\r\n"},
        RecoveryCase{"FieldBeyondItsRange", "10,9,100,1E39,888\r\n", "vextral.dat: Overflow in field 4", kDefaults},
        RecoveryCase{"FourFields", "7,8,9,5", "vextral.dat: Input past end of file in field 5",
                     "10,9,100,5,888\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Right has already changed f to 2 in memory, so an unchanged file proves that Ctrl+C skips the
// save. The text typed so far stays on the prompt line with the break mark after it.
TEST_F(ProgramTest, BreakAtAPromptEndsWithoutSaving) {
  writeSettings("1,2,3,4,5\r\n");
  ScriptedKeySource keys(keysFrom({keys::kRight, "f12\x03", "x"}), ScriptedKeySource::AtEnd::EndOfInput);
  keys.setRedirected(true);
  EXPECT_EQ(run(keys), 0);
  EXPECT_EQ(settingsFile(), "1,2,3,4,5\r\n");
  EXPECT_EQ(at(19, 10, 22), "f  / MHz : ? 12*Break*");
}

// The input ends while the program waits for a command, which is the run's first error. The
// recovery then asks for a key and meets the end again, so the message names the recovery. The 11
// reached by Right is not saved.
TEST_F(ProgramTest, EndOfScriptedInputEndsWithItsMessage) {
  writeSettings(kDefaults);
  EXPECT_EQ(run(keysFrom({keys::kRight})), 255);
  EXPECT_EQ(fatalMessage, "Input past end of file in error recovery");
  EXPECT_EQ(settingsFile(), kDefaults);
}

// The keys typed ahead of the error must not answer the final prompt, or the message would vanish
// unread. They are discarded, and the z that comes later answers it.
TEST_F(ProgramTest, FatalErrorAtAnOperatorsKeyboardWaitsForAKey) {
  ScriptedKeySource keys({}, ScriptedKeySource::AtEnd::Silence);
  faultingPort.failBursts({2});
  keys.then(keysFrom({"\r"})).then(keysFrom({"\r", "typed ahead"})).then(keysFrom({"z"}));
  EXPECT_EQ(run(keys), 255);
  EXPECT_NE(screen.dumpText().find("Hit any key to return to system"), std::string::npos);
  EXPECT_GE(keys.discards, 1u);
  EXPECT_EQ(keys.keysLeft(), 0u) << "the last key answered the prompt";
}

// The second run starts from the saved 11, and its Right makes 12. The close request then comes at
// the open frequency prompt, so the file must stay at 11.
TEST_F(ProgramTest, CloseRequestSavesOnlyWhileWaitingForACommand) {
  writeSettings(kDefaults);
  {
    ScriptedKeySource keys(keysFrom({keys::kRight}), ScriptedKeySource::AtEnd::Close);
    EXPECT_EQ(run(keys), 0);
    EXPECT_EQ(settingsFile(), "11,9,100,0,888\r\n");
  }
  {
    ScriptedKeySource keys(keysFrom({keys::kRight, "f5"}), ScriptedKeySource::AtEnd::Close);
    EXPECT_EQ(run(keys), 0);
    EXPECT_EQ(settingsFile(), "11,9,100,0,888\r\n") << "nothing saved while a value is typed";
  }
}

// With no operator, what the recovery would show and ask is told to the
// run's owner instead, and the run goes on at once with the defaults.
struct UnattendedCase {
  const char* name;
  const char* file;  // nullptr: no settings file
  std::vector<std::string> told;
};

class UnattendedRun : public ProgramFixture, public ::testing::WithParamInterface<UnattendedCase> {};

// The whole parts of f and fref are enough to tell the cases apart: 10,0 as loaded from the file
// and 10,100 as recovered.
std::string fieldsOf(const Settings& settings) {
  return std::to_string(static_cast<int>(settings.f)) + "," + std::to_string(static_cast<int>(settings.fref));
}

// The script holds only the exit command. A prompt in the recovery would use up that x, and the
// run would then meet the end of its input.
TEST_P(UnattendedRun, TellsWhatHappenedAndWaitsForNoKey) {
  if (GetParam().file != nullptr) writeSettings(GetParam().file);
  ScriptedKeySource keys(keysFrom({"x"}), ScriptedKeySource::AtEnd::EndOfInput);
  Program program(screen, display, keys, *port, dir.path());
  std::vector<std::string> told;
  // The callbacks are given by position: settings loaded, defaults used in place of a file, and
  // recovery after a later error. Each adds one line to the list, so their order is checked too.
  program.runUnattended(Unattended{
      [&](const Settings& loaded) { told.push_back("loaded " + fieldsOf(loaded)); },
      [&](const std::string& why, const Settings& defaults) {
        told.push_back("defaulted " + why + " " + fieldsOf(defaults));
      },
      [&](const std::string& cause, const Settings& recovered) {
        told.push_back("recovered " + cause + " " + fieldsOf(recovered));
      }});
  EXPECT_EQ(program.run(), 0) << program.fatalMessage();
  EXPECT_EQ(told, GetParam().told);
  EXPECT_EQ(display.frameWith("DATAFILE NOT FOUND"), nullptr) << "no message screen";
  EXPECT_EQ(keys.keysLeft(), 0u) << "the one key was the exit command, not an answer";
  EXPECT_EQ(settingsFile(), kDefaults);
}

// A missing or damaged file reports only the defaults. A reference of 0 can be read, so that run
// reports the loaded values first and the recovery after the failed burst.
INSTANTIATE_TEST_SUITE_P(
    Recovery, UnattendedRun,
    ::testing::Values(UnattendedCase{"NoFile", nullptr, {"defaulted not found 10,100"}},
                      UnattendedCase{"DamagedFile", "10,9", {"defaulted Input past end of file in field 3 10,100"}},
                      UnattendedCase{"BurstFault",
                                     "10,9,0,0,888\r\n",
                                     {"loaded 10,0", "recovered vextral.dat: reference clock 0 cannot be programmed 10,100"}},
                      UnattendedCase{"Loaded", "10,9,100,0,888\r\n", {"loaded 10,100"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vextral::test
