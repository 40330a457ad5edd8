/*
 * Compares two answers to the same question: what programmingFault predicts for a set of settings,
 * and whether a real burst with those settings throws. Each case holds one expected fault for
 * level control and one for the inverse sinc. The parameterised test asks the predictor for both,
 * then runs ChipProgrammer through a SerialLink on a recording port in both modes. The prediction
 * names the kind of fault, while the burst tells only whether there was one, so the burst is
 * compared with "not none".
 */
#include "link/programming_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "common/program_error.h"
#include "common/program_state.h"
#include "common/settings.h"
#include "link/chip_programmer.h"
#include "link/serial_link.h"
#include "support/recording_burst_observer.h"
#include "support/recording_port.h"

namespace vextral {
namespace {

using Fault = ProgrammingFault;

constexpr double kLargest = std::numeric_limits<double>::max();
// The top of the tuning word's range: 2^48 × f / fref reaches 2^62.
constexpr double kClockLimit = 16384;

struct CheckCase {
  std::string name;
  Settings settings;
  Fault levelControl;  // the fault in level control
  Fault inverseSinc;   // with the inverse sinc on, where no multiplier is written
};

// GoogleTest prints a failing parameter through this operator, so the message shows the case name
// rather than the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const CheckCase& c) { return out << c.name; }

class ProgrammingCheck : public ::testing::TestWithParam<CheckCase> {
 protected:
  // Whether a real burst with these settings faults, on a port that only
  // records.
  static bool burstFaults(const Settings& settings, bool levelControl) {
    ProgramState state{.settings = settings, .fstep = 0, .output = {}};
    // A default output state is in level control, so one toggle turns the inverse sinc on. It has
    // to come before updateChip, which programs the chip from this state.
    if (!levelControl) state.output.toggleSinc();
    test::RecordingPort port;
    SerialLink link(port, state.settings);
    test::RecordingBurstObserver observer;
    ChipProgrammer programmer(link, state, observer);
    try {
      programmer.updateChip();
    } catch (const ProgramError&) {
      // A ProgramError alone counts as a fault; an exception of another type leaves the function
      // and fails the test.
      return true;
    }
    return false;
  }
};

TEST_P(ProgrammingCheck, SaysWhatTheBurstMeets) {
  const CheckCase& c = GetParam();
  EXPECT_EQ(programmingFault(c.settings, true), c.levelControl);
  EXPECT_EQ(programmingFault(c.settings, false), c.inverseSinc);
  EXPECT_EQ(burstFaults(c.settings, true), c.levelControl != Fault::none) << "in level control";
  EXPECT_EQ(burstFaults(c.settings, false), c.inverseSinc != Fault::none) << "with the inverse sinc on";
}

// Puts f and fref first because most cases vary just these two; the defaults add no attenuation
// and keep the receiver sums small.
Settings with(double f, double fref, float att = 0, double fi = 9) {
  return Settings{.f = f, .fi = fi, .fref = fref, .att = att, .lptAddr = 888};
}

// Values at the edge that must still pass. The limit is not symmetric: f / fref = -16384 is
// accepted, while +16384 is a fault, because the first of 48 digits has weight 2^47 and 2^62 /
// 2^47 = 32768 is one more than a 16-bit digit holds, whereas -32768 fits.
INSTANTIATE_TEST_SUITE_P(
    Programmable, ProgrammingCheck,
    ::testing::Values(
        CheckCase{"Defaults", with(10, 100), Fault::none, Fault::none},
        CheckCase{"AboveHalfTheClock", with(70, 100), Fault::none, Fault::none},
        CheckCase{"NegativeFrequencySendsAWord", with(-10, 100), Fault::none, Fault::none},
        CheckCase{"JustBelowTheClockLimit", with(std::nextafter(kClockLimit * 100, 0), 100), Fault::none,
                  Fault::none},
        CheckCase{"AtTheNegativeClockLimit", with(-kClockLimit * 100, 100), Fault::none, Fault::none},
        CheckCase{"NegativeClock", with(10, -100), Fault::none, Fault::none},
        CheckCase{"AttenuationAtMaximum", with(10, 100, 72.25f), Fault::none, Fault::none},
        CheckCase{"AttenuationJustBelowTheArithmeticsEnd", with(10, 100, 98641.0f), Fault::none, Fault::none},
        CheckCase{"NegativeAttenuationWithinTheMultiplier", with(10, 100, -18.0f), Fault::none, Fault::none},
        CheckCase{"LargeIntermediateFrequency", with(10, 100, 0, kLargest), Fault::none, Fault::none}),
    [](const auto& info) { return info.param.name; });

// FrequencyInHertz gives 7050000 / 100 = 70500, far above 16384. With 1e300 for both values the
// ratio is just 1, but 2^48 × 1e300 is already beyond the doubles. The receiver cases have f =
// kLargest / 2, whose product with 2^48 overflows as well, so they also fix which fault is named
// when two apply. Attenuation faults expect none in the second column, since no multiplier is
// written there.
INSTANTIATE_TEST_SUITE_P(
    Faults, ProgrammingCheck,
    ::testing::Values(
        CheckCase{"ReferenceZero", with(10, 0), Fault::referenceClockZero, Fault::referenceClockZero},
        CheckCase{"ReferenceZeroAndFrequencyZero", with(0, 0), Fault::referenceClockZero,
                  Fault::referenceClockZero},
        CheckCase{"NegativeReferenceZero", with(10, -0.0), Fault::referenceClockZero, Fault::referenceClockZero},
        CheckCase{"FrequencyInHertz", with(7050000, 100), Fault::frequencyBeyondClock,
                  Fault::frequencyBeyondClock},
        CheckCase{"AtTheClockLimit", with(kClockLimit * 100, 100), Fault::frequencyBeyondClock,
                  Fault::frequencyBeyondClock},
        CheckCase{"BelowTheNegativeClockLimit", with(std::nextafter(-kClockLimit * 100, -kLargest), 100),
                  Fault::frequencyBeyondClock, Fault::frequencyBeyondClock},
        CheckCase{"TinyClock", with(10, 1e-4), Fault::frequencyBeyondClock, Fault::frequencyBeyondClock},
        CheckCase{"FrequencyWhoseWordLeavesTheDoubles", with(1e300, 1e300), Fault::frequencyBeyondClock,
                  Fault::frequencyBeyondClock},
        CheckCase{"AttenuationBeyondTheArithmetic", with(10, 100, 98642.0f), Fault::attenuation, Fault::none},
        CheckCase{"AttenuationFromAFile", with(10, 100, 1e30f), Fault::attenuation, Fault::none},
        CheckCase{"NegativeAttenuationBeyondTheMultiplier", with(10, 100, -18.07f), Fault::attenuation,
                  Fault::none},
        CheckCase{"ReceiverSumBeyondTheDoubles", with(kLargest / 2, kLargest, 0, kLargest),
                  Fault::receiverFrequencies, Fault::receiverFrequencies},
        CheckCase{"ReceiverDifferenceBeyondTheDoubles", with(kLargest / 2, kLargest, 0, -kLargest),
                  Fault::receiverFrequencies, Fault::receiverFrequencies}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vextral
