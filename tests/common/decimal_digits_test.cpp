#include "common/decimal_digits.h"

#include <gtest/gtest.h>

namespace vextral {
namespace {

// Leaves digits in the stack where the next call's buffers will lie.
[[gnu::noinline]] void leaveDigitsOnTheStack() {
  volatile char junk[8192];
  for (volatile char& c : junk) c = '7';
}

TEST(Decimal16, ReadsOnlyTheExponentsOwnDigits) {
  const struct {
    double value;
    const char* digits;
    int exponent;
  } cases[] = {{10, "1", 1}, {1e100, "1", 100}, {1e-100, "1", -100}, {0.5, "5", -1},
               {7.0503, "70503", -4}, {1.0 / 3, "3333333333333333", -16}};
  for (const auto& c : cases) {
    leaveDigitsOnTheStack();
    const DecimalDigits d = decimal16(c.value);
    EXPECT_EQ(d.digits, c.digits) << c.value;
    EXPECT_EQ(d.exponent, c.exponent) << c.value;
  }
}

}  // namespace
}  // namespace vextral
