/*
 * Checks the texts that explain why programming values are turned down, whether they were typed,
 * reached by an arrow or read from a file. Each check builds a whole set of settings from common
 * defaults with a few values changed, passes it or a single number to the function under test, and
 * compares the returned string exactly. An empty string means the value is accepted, so wording,
 * units and number format are all pinned here. The checks share no mutable state and can run in
 * any order.
 */
#include "console/programming_reason.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "common/settings.h"

namespace vextral {
namespace {

using Entry = ProgrammedEntry;

constexpr double kLargest = std::numeric_limits<double>::max();

// Takes a plain function pointer, so the lambdas passed in cannot capture; they can still use
// kLargest because it is a namespace-scope constant. The change is applied last and may override
// any default.
Settings defaultsWith(void (*change)(Settings&)) {
  Settings settings{.f = 10, .fi = 9, .fref = 100, .att = 0, .lptAddr = 888};
  change(settings);
  return settings;
}

// A value typed at an entry, in the default settings otherwise: the reason
// it is refused, or "" where it is taken.
struct RefusalCase {
  std::string name;
  Entry entry;
  // Already holds the typed value; entry only tells which of the fields was typed. The same pair
  // of f and fref can thus be explained from either side.
  Settings proposed;
  std::string reason;
};

// GoogleTest prints a parameter through this when a case fails. It has to stay in a namespace
// associated with RefusalCase, or argument-dependent lookup won't find it.
std::ostream& operator<<(std::ostream& out, const RefusalCase& c) { return out << c.name; }

class EntryRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(EntryRefusal, SaysWhyInTheOperatorsUnits) {
  EXPECT_EQ(entryRefusal(GetParam().entry, GetParam().proposed), GetParam().reason);
}

// Values near a limit that must still pass. With the default f of 10, a clock of 0.001 gives a
// ratio of 10000, while 0.0001 in the refused group gives 100000. Names must be unique within a
// group and use only characters valid in a test name, since the generator below returns them
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Taken, EntryRefusal,
    ::testing::Values(
        RefusalCase{"FrequencyAboveHalfTheClock", Entry::frequency, defaultsWith([](Settings& s) { s.f = 70; }), ""},
        RefusalCase{"FrequencyZero", Entry::frequency, defaultsWith([](Settings& s) { s.f = 0; }), ""},
        RefusalCase{"NegativeZeroFrequency", Entry::frequency, defaultsWith([](Settings& s) { s.f = -0.0; }), ""},
        RefusalCase{"SmallClock", Entry::reference, defaultsWith([](Settings& s) { s.fref = 0.001; }), ""},
        RefusalCase{"NegativeIntermediateFrequency", Entry::intermediateFrequency,
                    defaultsWith([](Settings& s) { s.fi = -10.7; }), ""},
        RefusalCase{"HugeIntermediateFrequency", Entry::intermediateFrequency,
                    defaultsWith([](Settings& s) { s.fi = kLargest; }), ""},
        RefusalCase{"AttenuationAtMaximum", Entry::attenuation, defaultsWith([](Settings& s) { s.att = 90000; }),
                    ""}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Refused, EntryRefusal,
    ::testing::Values(
        RefusalCase{"FrequencyInHertz", Entry::frequency, defaultsWith([](Settings& s) { s.f = 7050000; }),
                    "7050000 MHz is beyond what a 100 MHz clock can make (f is in MHz)"},
        RefusalCase{"NegativeFrequency", Entry::frequency, defaultsWith([](Settings& s) { s.f = -5; }),
                    "-5 MHz is below what the chip can make (f is in MHz)"},
        RefusalCase{"FractionBelowZero", Entry::frequency, defaultsWith([](Settings& s) { s.f = -0.5; }),
                    "-0.5 MHz is below what the chip can make (f is in MHz)"},
        RefusalCase{"ReferenceZero", Entry::reference, defaultsWith([](Settings& s) { s.fref = 0; }),
                    "the reference clock must be above 0 MHz"},
        RefusalCase{"NegativeReference", Entry::reference, defaultsWith([](Settings& s) { s.fref = -100; }),
                    "the reference clock must be above 0 MHz"},
        RefusalCase{"ReferenceTooSmallForTheFrequency", Entry::reference,
                    defaultsWith([](Settings& s) { s.fref = 0.0001; }),
                    "a 0.0001 MHz clock cannot make the 10 MHz output (fref is in MHz)"},
        RefusalCase{"IntermediateFrequencyBeyondTheArithmetic", Entry::intermediateFrequency,
                    defaultsWith([](Settings& s) {
                      // Equal f and fref keep their ratio at 1, so the clock is not what gets
                      // blamed. 1e300 is also big enough to count beside kLargest, where
                      // neighbouring doubles lie about 2e292 apart: adding it overflows, whereas
                      // adding the default 10 rounds back to kLargest, which is why that case is
                      // taken.
                      s.f = 1e300;
                      s.fref = 1e300;
                      s.fi = kLargest;
                    }),
                    "1.79769313486231D+308 MHz with the output at 1D+300 MHz is beyond the arithmetic (IF is in MHz)"},
        RefusalCase{"AttenuationBeyondTheArithmetic", Entry::attenuation,
                    defaultsWith([](Settings& s) { s.att = 100000; }),
                    "100000 dB is beyond the arithmetic; from 72.3 dB on it is - max - (att is in dB)"}),
    [](const auto& info) { return info.param.name; });

// Up multiplies the step by 10 before limiting it: a step is refused from
// where that product leaves the doubles, on either side of 0, and nowhere
// else.
TEST(StepRefusal, StartsWhereUpCannotMultiply) {
  // Finds the last double whose product with 10 is finite. The division rounds, so its result may
  // be a few steps off: the first loop climbs while the next double still works, the second backs
  // down if the start was already too big.
  const double topStep = [] {
    double step = kLargest / 10;
    while (std::isfinite(std::nextafter(step, kLargest) * 10)) step = std::nextafter(step, kLargest);
    while (!std::isfinite(step * 10)) step = std::nextafter(step, 0.0);
    return step;
  }();
  // The very next double, so the pair pins the limit with no gap between accepted and refused.
  const double beyond = std::nextafter(topStep, kLargest);
  struct Case {
    double step;
    std::string reason;
  };
  // The expected text for kLargest ends in 31, though its digits go on 3157: rounded up to 32 it
  // would name a number above the largest double. The same digits at D+307 do round up to 32.
  const Case cases[] = {
      {0, ""},
      {-0.0, ""},
      {0.001, ""},
      {-1000, ""},  // turns the arrows round, as it always did
      {1e307, ""},
      {topStep, ""},
      {-topStep, ""},
      {beyond, "1.79769313486232D+307 kHz is too large a step (the step is in kHz)"},
      {-beyond, "-1.79769313486232D+307 kHz is too large a step (the step is in kHz)"},
      {1e308, "1D+308 kHz is too large a step (the step is in kHz)"},
      {kLargest, "1.79769313486231D+308 kHz is too large a step (the step is in kHz)"},
  };
  for (const Case& c : cases) EXPECT_EQ(stepRefusal(c.step), c.reason) << c.step;
}

// The arrows refuse only what the chip cannot be programmed with: a
// negative output, refused at the frequency's prompt, is theirs to make
// with a negative step.
TEST(ArrowRefusal, IsTheChipsLimitsNotThePrompts) {
  // The second argument is the output frequency the arrow would lead to, not the step: the
  // refusals repeat it unchanged, without adding the default f of 10.
  const Settings defaults = defaultsWith([](Settings&) {});
  EXPECT_EQ(arrowRefusal(defaults, -2), "");
  // 1638400 is exactly 16384 times the 100 MHz clock and is already refused; the negative case
  // lies one past the same magnitude.
  EXPECT_EQ(arrowRefusal(defaults, 1638400), "1638400 MHz is beyond what a 100 MHz clock can make (f is in MHz)");
  EXPECT_EQ(arrowRefusal(defaults, -1638401), "-1638401 MHz is beyond what a 100 MHz clock can make (f is in MHz)");
}

// What the recovery says of settings from the file that cannot be programmed.
TEST(FileSettingsFault, NamesTheValueThatFaults) {
  EXPECT_EQ(fileSettingsFault(defaultsWith([](Settings&) {})), "");
  EXPECT_EQ(fileSettingsFault(defaultsWith([](Settings& s) { s.fref = 0; })),
            "reference clock 0 cannot be programmed");
  EXPECT_EQ(fileSettingsFault(defaultsWith([](Settings& s) { s.f = 7050000; })),
            "f 7050000 MHz is beyond what a 100 MHz clock can make");
  EXPECT_EQ(fileSettingsFault(defaultsWith([](Settings& s) { s.att = -20; })),
            "attenuation -20 dB cannot be programmed");
  // The same three values as the refused intermediate frequency above, but here the text names
  // both f and fi, as no single entry was typed.
  EXPECT_EQ(fileSettingsFault(defaultsWith([](Settings& s) {
              s.f = 1e300;
              s.fref = 1e300;
              s.fi = kLargest;
            })),
            "f 1D+300 MHz with fi 1.79769313486231D+308 MHz is beyond the arithmetic");
  // A negative frequency from the file is programmed as it is.
  EXPECT_EQ(fileSettingsFault(defaultsWith([](Settings& s) { s.f = -5; })), "");
}

}  // namespace
}  // namespace vextral
