/*
 * Checks how an FTDI adapter is named for the user and how the text after "ftdi:" is read into
 * one. A text without a colon is taken as a serial number, one with colons as hexadecimal USB ids
 * with an optional index, and a refused text yields no adapter but a fault message.
 */
#include "link/ftdi_adapter.h"

#include <gtest/gtest.h>

#include <string>

namespace vextral {
namespace {

TEST(FtdiAdapterTest, NamesTheAdapterAsAskedFor) {
  EXPECT_EQ(FtdiAdapter{}.label(), "FTDI adapter");
  EXPECT_EQ(FtdiAdapter{.serial = "A1B2C3"}.label(), "FTDI A1B2C3");
  // The extra parentheses keep the preprocessor from splitting the macro argument at the commas
  // inside the braces.
  EXPECT_EQ((FtdiAdapter{.vendor = 0x0403, .product = 0x6014, .index = 1}.label()), "FTDI 0403:6014 #1");
}

// adapter is compared only when valid is true, and fault only when it is false.
struct ParameterCase {
  const char* name;
  const char* text;  // after "ftdi:"
  bool valid;
  FtdiAdapter adapter;
  std::string fault;
};

class FtdiParameterTest : public ::testing::TestWithParam<ParameterCase> {};

TEST_P(FtdiParameterTest, ReadsWhichAdapter) {
  std::string fault;
  const std::optional<FtdiAdapter> adapter = parseFtdiAdapter(GetParam().text, fault);
  if (!GetParam().valid) {
    EXPECT_FALSE(adapter.has_value());
    EXPECT_EQ(fault, GetParam().fault);
    return;
  }
  ASSERT_TRUE(adapter.has_value()) << fault;
  EXPECT_EQ(adapter->serial, GetParam().adapter.serial);
  EXPECT_EQ(adapter->vendor, GetParam().adapter.vendor);
  EXPECT_EQ(adapter->product, GetParam().adapter.product);
  EXPECT_EQ(adapter->index, GetParam().adapter.index);
}

const std::string kIds = "takes VID:PID[:INDEX] with two hexadecimal USB ids";

// Ids may be short and in either case, so 403 equals 0403, but five digits or a zero id are
// refused. A missing index compares equal to the default one. A bad index has its own message,
// which tells the user that the ids before it were understood.
INSTANTIATE_TEST_SUITE_P(
    Parameters, FtdiParameterTest,
    ::testing::Values(
        ParameterCase{"First", "", true, {}, ""},
        ParameterCase{"Serial", "A1B2C3", true, {.serial = "A1B2C3"}, ""},
        ParameterCase{"Ids", "0403:6014", true, {.vendor = 0x0403, .product = 0x6014}, ""},
        ParameterCase{"IdsInEitherCase", "0403:601F", true, {.vendor = 0x0403, .product = 0x601f}, ""},
        ParameterCase{"IdsAndIndex", "403:6010:2", true, {.vendor = 0x0403, .product = 0x6010, .index = 2}, ""},
        ParameterCase{"SerialWithSpace", "A1 B2", false, {}, "takes a serial number of letters and digits"},
        ParameterCase{"IdNotHex", "0403:60x4", false, {}, kIds},
        ParameterCase{"IdTooLong", "10403:6014", false, {}, kIds},
        ParameterCase{"IdZero", "0:6014", false, {}, kIds},
        ParameterCase{"EmptyId", "0403:", false, {}, kIds},
        ParameterCase{"EmptyVendor", ":6014", false, {}, kIds},
        ParameterCase{"TooManyFields", "0403:6014:1:2", false, {}, kIds},
        ParameterCase{"IndexNotANumber", "0403:6014:x", false, {},
                      "takes an INDEX that counts adapters from 0"},
        ParameterCase{"IndexSigned", "0403:6014:-1", false, {},
                      "takes an INDEX that counts adapters from 0"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vextral
