#include "console/remote_control.h"

#include <gtest/gtest.h>

#include <string>

namespace vextral {
namespace {

// The port line is one row of 80 columns, in the terminal and in the window:
// with the server's state after the longest line of the usual choice, the
// client count must still show in full.
TEST(RemoteControlStatus, FitsThePortLineAfterTheLongestUsualPortText) {
  std::string error;
  const auto remote =
      RemoteControl::open(ListenAddress{"127.0.0.1", 0}, std::nullopt, CatModel::Ts480, RigFrequency::Output, error);
  ASSERT_TRUE(remote) << error;
  const std::string port = std::to_string(remote->address().port);
  EXPECT_EQ(remote->status(), "rigctl on 127.0.0.1:" + port + ", no client");

  constexpr std::size_t kColumns = 80;
  const std::string noPort = "simulated chip: no parallel port at 65535";
  const std::string line = portLineWithRemote(noPort, remote.get());
  EXPECT_EQ(line, noPort + "; rigctl on 127.0.0.1:" + port + ", no client");
  // "16 clients", the most there can be, is one character longer than "no client".
  EXPECT_LE(line.size() + 1, kColumns) << line;
}

}  // namespace
}  // namespace vextral
