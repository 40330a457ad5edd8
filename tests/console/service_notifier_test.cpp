// What the service tells systemd, received on a notification socket of the
// test's own.

#include "console/service_notifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/notify_socket.h"
#include "support/temp_dir.h"

namespace vextral {
namespace {

using Messages = std::vector<std::string>;

class ServiceNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ServiceNotifier::canNotify()) << "the tests are built with libsystemd"; }

  test::TempDir dir;
  test::NotifySocket manager{dir.path() / "notify"};
  ServiceNotifier notifier;
};

TEST_F(ServiceNotifierTest, ReadyIsSentOnceAndStoppingAtEachStop) {
  notifier.ready();
  notifier.ready();
  notifier.stopping();
  EXPECT_EQ(manager.arrived(), (Messages{"READY=1", "STOPPING=1"}));
}

TEST_F(ServiceNotifierTest, AStatusIsSentOnlyWhenItChanges) {
  notifier.status("simulated chip: no parallel port at 888; rigctl on 127.0.0.1:4532, no client");
  notifier.status("simulated chip: no parallel port at 888; rigctl on 127.0.0.1:4532, no client");
  notifier.status("simulated chip: no parallel port at 888; rigctl on 127.0.0.1:4532, 1 client");
  EXPECT_EQ(manager.arrived(), (Messages{"STATUS=simulated chip: no parallel port at 888; rigctl on 127.0.0.1:4532, no client",
                                         "STATUS=simulated chip: no parallel port at 888; rigctl on 127.0.0.1:4532, 1 client"}));
}

// A device name is the operator's text; a line break in it must not reach
// systemd as an assignment of its own.
TEST_F(ServiceNotifierTest, ALineBreakInAStatusCannotSayReady) {
  notifier.status("/dev/odd\nREADY=1\r\nMAINPID=1 refused");
  EXPECT_EQ(manager.arrived(), (Messages{"STATUS=/dev/odd READY=1  MAINPID=1 refused"}));
}

}  // namespace
}  // namespace vextral
