#include "console/client_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vextral {
namespace {

using namespace std::chrono_literals;

TEST(ClientLog, AStormIsCountedNotWrittenLineByLine) {
  std::vector<std::string> written;
  const ClientLog::Clock::time_point start = ClientLog::Clock::now();
  {
    ClientLog log([&written](const std::string& line) { written.push_back(line); });
    // A thousand reconnects within half a second.
    for (int i = 0; i < 1000; ++i) log.add("client " + std::to_string(i), start + i * 500us);
    EXPECT_EQ(written.size(), ClientLog::kLinesPerSecond);
    EXPECT_EQ(written.back(), "client 9");
    // The next second lets a line through, with the count before it.
    log.add("client late", start + 1200ms);
    ASSERT_EQ(written.size(), ClientLog::kLinesPerSecond + 2);
    EXPECT_EQ(written[ClientLog::kLinesPerSecond], "990 lines about clients left out");
    EXPECT_EQ(written.back(), "client late");
    for (std::size_t i = 0; i < ClientLog::kLinesPerSecond; ++i) log.add("more", start + 1300ms);
  }
  // One more than the second's share: said at the end.
  EXPECT_EQ(written.back(), "1 line about clients left out");
}

TEST(ClientLog, QuietClientsAreLoggedEach) {
  std::vector<std::string> written;
  ClientLog log([&written](const std::string& line) { written.push_back(line); });
  const ClientLog::Clock::time_point start = ClientLog::Clock::now();
  for (int i = 0; i < 30; ++i) log.add("client", start + i * 200ms);
  log.flush();
  EXPECT_EQ(written.size(), 30u);
}

}  // namespace
}  // namespace vextral
