#include "remote/rig_frequency.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

namespace vextral {
namespace {

// The prompt reads a typed number correctly rounded, as strtod does.
double typed(const char* mhz) { return std::strtod(mhz, nullptr); }

TEST(RigFrequencyNames, EachNameAndNothingElse) {
  EXPECT_EQ(parseRigFrequency("output"), RigFrequency::Output);
  EXPECT_EQ(parseRigFrequency("upper"), RigFrequency::Upper);
  EXPECT_EQ(parseRigFrequency("lower"), RigFrequency::Lower);
  for (const char* wrong : {"", "Output", "up", "lower ", "usb"}) {
    EXPECT_EQ(parseRigFrequency(wrong), std::nullopt) << wrong;
  }
}

TEST(RigFrequencyRead, EachMappingFromFAndFi) {
  EXPECT_EQ(rigFrequencyMHz(RigFrequency::Output, 7.0, 10.7), 7.0);
  EXPECT_EQ(rigFrequencyMHz(RigFrequency::Upper, 7.0, 10.7), 7.0 + 10.7);
  EXPECT_EQ(rigFrequencyMHz(RigFrequency::Lower, 7.0, 10.7), 10.7 - 7.0);
  EXPECT_EQ(rigFrequencyMHz(RigFrequency::Lower, 17.0, 10.7), 17.0 - 10.7);
}

struct SetCase {
  const char* name;
  RigFrequency mapping;
  const char* hz;
  double f;   // before the set
  double fi;
  const char* expectedMHz;  // what the operator would type
};

void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }

class RigFrequencySet : public testing::TestWithParam<SetCase> {};

// The f a set asks for is the double that typing it gives, also where plain
// double arithmetic would land one step off (noted per case).
TEST_P(RigFrequencySet, GivesTheTypedDouble) {
  const SetCase& c = GetParam();
  const auto f = outputForRigHz(c.mapping, c.hz, c.f, c.fi, 300.0);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(*f, typed(c.expectedMHz)) << c.hz;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RigFrequencySet,
    testing::Values(SetCase{"Whole", RigFrequency::Output, "7050055", 1, 10.7, "7.050055"},
                    SetCase{"SixDecimals", RigFrequency::Output, "7050055.000000", 1, 10.7, "7.050055"},
                    SetCase{"Padded", RigFrequency::Output, "+0007050000", 1, 10.7, "7.05"},
                    SetCase{"Exponent", RigFrequency::Output, "7.05E6", 1, 10.7, "7.05"},
                    SetCase{"Fraction", RigFrequency::Output, "123.456", 1, 10.7, "0.000123456"},
                    SetCase{"LeadingPoint", RigFrequency::Output, ".5e6", 1, 10.7, "0.5"},
                    SetCase{"Zero", RigFrequency::Output, "0", 1, 10.7, "0"},
                    SetCase{"Top", RigFrequency::Output, "150000000", 1, 10.7, "150"},
                    // 14.074 - 10.7 in doubles is 3.3740000000000006
                    SetCase{"UpperExact", RigFrequency::Upper, "14074000", 1, 10.7, "3.374"},
                    SetCase{"UpperIf455", RigFrequency::Upper, "14074084", 1, 0.455, "13.619084"},
                    // 0.1 + 10.7 in doubles is 10.799999999999999
                    SetCase{"LowerAboveIf", RigFrequency::Lower, "100000", 20, 10.7, "10.8"},
                    SetCase{"LowerAtIf", RigFrequency::Lower, "100000", 10.7, 10.7, "10.8"},
                    // 10.7 - 0.100042 in doubles is 10.599957999999999
                    SetCase{"LowerBelowIf", RigFrequency::Lower, "100042", 1, 10.7, "10.599958"}),
    [](const testing::TestParamInfo<SetCase>& info) { return std::string(info.param.name); });

TEST(RigFrequencySetRefused, NotAPlainNumberOfHz) {
  for (const char* wrong : {"", "abc", "7050000abc", "0x10", "nan", "inf", "-5", "-0", "1e", "1e+", ".", "e6",
                            "1..2", "7,05", "7 05", "++1"}) {
    EXPECT_EQ(outputForRigHz(RigFrequency::Output, wrong, 1, 10.7, 300), std::nullopt) << wrong;
  }
}

TEST(RigFrequencySetRefused, OutsideZeroToHalfTheReference) {
  EXPECT_EQ(outputForRigHz(RigFrequency::Output, "150000000.000001", 1, 10.7, 300), std::nullopt);
  EXPECT_EQ(outputForRigHz(RigFrequency::Output, "1e999999", 1, 10.7, 300), std::nullopt);
  EXPECT_EQ(outputForRigHz(RigFrequency::Output, "1", 1, 10.7, 0), std::nullopt);
  EXPECT_EQ(outputForRigHz(RigFrequency::Upper, "10000000", 1, 10.7, 300), std::nullopt);  // f would be -0.7
  EXPECT_EQ(outputForRigHz(RigFrequency::Upper, "160700001", 1, 10.7, 300), std::nullopt);
  EXPECT_EQ(outputForRigHz(RigFrequency::Lower, "10700001", 1, 10.7, 300), std::nullopt);  // below fi, f < 0
  EXPECT_EQ(outputForRigHz(RigFrequency::Lower, "139300001", 20, 10.7, 300), std::nullopt);
  // The edges themselves are in.
  EXPECT_EQ(outputForRigHz(RigFrequency::Lower, "10700000", 1, 10.7, 300), 0.0);
  EXPECT_EQ(outputForRigHz(RigFrequency::Upper, "160700000", 1, 10.7, 300), 150.0);
  // A tiny value rounds to zero, which is in range.
  EXPECT_EQ(outputForRigHz(RigFrequency::Output, "1e-999999", 1, 10.7, 300), 0.0);
}

// What a client sets in whole Hz it reads back digit for digit, in every
// mapping (WSJT-X checks a set ending in 55 Hz this way). A formatter that
// truncated would read 7050054 for 7050055 in some of these.
TEST(RigFrequencyRoundTrip, WholeHzReadBackExactly) {
  struct Panel {
    RigFrequency mapping;
    double f;
    double fi;
  };
  const Panel panels[] = {{RigFrequency::Output, 1, 10.7},  {RigFrequency::Upper, 1, 10.7},
                          {RigFrequency::Upper, 1, 0.455},  {RigFrequency::Lower, 20, 10.7},
                          {RigFrequency::Lower, 1, 10.7},   {RigFrequency::Lower, 1, 0.455}};
  int checked = 0;
  for (const Panel& panel : panels) {
    for (long hz = 10'700'000; hz < 10'700'000 + 120'000'000; hz += 1'234'567) {
      for (long last : {0L, 55L, 1L, 999L}) {
        const std::string text = std::to_string(hz + last);
        const auto f = outputForRigHz(panel.mapping, text, panel.f, panel.fi, 300);
        if (!f) continue;  // out of range for this panel
        EXPECT_EQ(formatHz(rigFrequencyMHz(panel.mapping, *f, panel.fi), 0), text);
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 1000);
}

TEST(RigFrequencyFormat, RoundsAndNeverShowsMinusZero) {
  EXPECT_EQ(formatHz(7.050055, 0), "7050055");
  EXPECT_EQ(formatHz(7.0500554, 0), "7050055");
  EXPECT_EQ(formatHz(7.0500556, 0), "7050056");
  EXPECT_EQ(formatHz(150.0, 6), "150000000.000000");
  EXPECT_EQ(formatHz(-3.5, 0), "-3500000");
  EXPECT_EQ(formatHz(-1e-9, 0), "0");
  EXPECT_EQ(formatHz(-0.0, 0), "0");
}

}  // namespace
}  // namespace vextral
