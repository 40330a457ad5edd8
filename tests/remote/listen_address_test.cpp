/*
 * Checks how the text of a listen address is parsed, written back and judged for its reach. Each
 * table row goes through parseListenAddress and, if it is taken, on through formatListenAddress
 * and isBeyondLoopback; a refused text must bring an error in place of an address. The other tests
 * fix the default address and what the errors say.
 */
#include "remote/listen_address.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vextral {
namespace {

struct AddressCase {
  const char* name;
  const char* text;
  const char* address;  // formatted, or nullptr when refused
  // Compared only when an address is expected; in refused rows it has no effect.
  bool beyondLoopback;
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

class ListenAddressParse : public testing::TestWithParam<AddressCase> {};

TEST_P(ListenAddressParse, AddressOrError) {
  const AddressCase& c = GetParam();
  const ListenAddressResult result = parseListenAddress(c.text);
  if (c.address == nullptr) {
    EXPECT_FALSE(result.address.has_value()) << c.text;
    EXPECT_FALSE(result.error.empty());
    return;
  }
  // Stops the test here, as the lines below dereference the optional.
  ASSERT_TRUE(result.address.has_value()) << result.error;
  EXPECT_EQ(formatListenAddress(*result.address), c.address);
  EXPECT_EQ(isBeyondLoopback(*result.address), c.beyondLoopback);
}

// The port is tested at its limits: 0, which lets the system choose, and 65535 are taken, 65536 is
// not. All of 127.x.x.x is loopback, not just 127.0.0.1. IPv6 needs brackets because "::1:4532" is
// itself a valid IPv6 address, so the port could not be told apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListenAddressParse,
    testing::Values(AddressCase{"PortOnly", "4532", "127.0.0.1:4532", false},
                    AddressCase{"AnyFreePort", "127.0.0.1:0", "127.0.0.1:0", false},
                    AddressCase{"HighestPort", "65535", "127.0.0.1:65535", false},
                    AddressCase{"OtherLoopback", "127.1.2.3:7000", "127.1.2.3:7000", false},
                    AddressCase{"Localhost", "localhost:7000", "127.0.0.1:7000", false},
                    AddressCase{"AllInterfaces", "0.0.0.0:4532", "0.0.0.0:4532", true},
                    AddressCase{"LanAddress", "192.168.1.5:4532", "192.168.1.5:4532", true},
                    AddressCase{"Ipv6Loopback", "[::1]:4532", "[::1]:4532", false},
                    AddressCase{"Ipv6Any", "[::]:4532", "[::]:4532", true},
                    AddressCase{"Ipv4MappedLoopback", "[::ffff:127.0.0.1]:1", nullptr, false},
                    AddressCase{"Ipv4MappedLan", "[::ffff:10.0.0.1]:1", nullptr, false},
                    AddressCase{"Empty", "", nullptr, false},
                    AddressCase{"PortTooLarge", "65536", nullptr, false},
                    AddressCase{"NegativePort", "-1", nullptr, false},
                    AddressCase{"PortWithJunk", "4532x", nullptr, false},
                    AddressCase{"NoPort", "127.0.0.1:", nullptr, false},
                    AddressCase{"NoHost", ":4532", nullptr, false},
                    AddressCase{"HostName", "example.org:4532", nullptr, false},
                    AddressCase{"ShortIpv4", "1.2.3:4532", nullptr, false},
                    AddressCase{"Ipv6WithoutBrackets", "::1:4532", nullptr, false},
                    AddressCase{"Ipv6WithoutPort", "[::1]", nullptr, false},
                    AddressCase{"Ipv6NoColon", "[::1]4532", nullptr, false},
                    AddressCase{"Ipv4InBrackets", "[127.0.0.1]:4532", nullptr, false}),
    [](const testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

// A default-constructed address must be reachable from the same machine only.
TEST(ListenAddressDefault, IsRigctldsLoopbackPort) {
  const ListenAddress address;
  EXPECT_EQ(formatListenAddress(address), "127.0.0.1:4532");
  EXPECT_FALSE(isBeyondLoopback(address));
}

TEST(ListenAddressErrors, SayWhatIsWrong) {
  // The error quotes the part at fault, here the host without its port. A text with no colon is
  // taken as a port, so "70000" is quoted whole.
  EXPECT_NE(parseListenAddress("example.org:4532").error.find("\"example.org\""), std::string::npos);
  EXPECT_NE(parseListenAddress("::1:4532").error.find("brackets"), std::string::npos);
  EXPECT_NE(parseListenAddress("70000").error.find("\"70000\""), std::string::npos);
  // A socket bound there would take no IPv4 client: the IPv6 socket is IPv6 only.
  EXPECT_EQ(parseListenAddress("[::ffff:127.0.0.1]:4532").error,
            "\"::ffff:127.0.0.1\" is an IPv4 address written as IPv6: give it as 127.0.0.1:4532");
}

}  // namespace
}  // namespace vextral
