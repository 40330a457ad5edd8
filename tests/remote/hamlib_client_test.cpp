// Hamlib 4.5's own programs (Debian's libhamlib-utils) against the server:
// rigctl with the NET rigctl backend (rig model 2), directly and through
// rigctld as a proxy. A command the server left unanswered would make rigctl
// wait for its timeout and report it on stderr; a dump_state it cannot read
// would make it fail to open.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/run_program.h"
#include "server_fixture.h"
#include "support/rigctld_proxy.h"
#include "support/temp_dir.h"

namespace vextral {
namespace {

using test::Rigctld;
using test::ServerThread;

const char* const kRigctl = "/usr/bin/rigctl";

class HamlibClient : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kRigctl) && std::filesystem::exists(Rigctld::kProgram))
        << "Hamlib's programs are missing: bash scripts/install-deps.sh installs libhamlib-utils";
  }

  // rigctl against the rig at port, with the commands after the options.
  test::ProgramRun rigctl(std::uint16_t port, std::vector<std::string> commands) {
    std::vector<std::string> arguments{kRigctl, "-m", "2", "-r", "127.0.0.1:" + std::to_string(port)};
    arguments.insert(arguments.end(), commands.begin(), commands.end());
    test::ProgramRun run = test::runProgram(arguments, directory_.path(), "", {}, std::chrono::seconds(30));
    EXPECT_FALSE(run.timedOut) << "rigctl hung";
    return run;
  }

  test::TempDir directory_;
};

void expectClean(const test::ProgramRun& run, const std::string& out) {
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, out);
  EXPECT_EQ(run.err, "");
}

TEST_F(HamlibClient, RigctlSetsReadsAndTakesTheMode) {
  ServerThread server;
  server.start();
  expectClean(rigctl(server.port(), {"F", "7050000"}), "");
  expectClean(rigctl(server.port(), {"f"}), "7050000\n");
  expectClean(rigctl(server.port(), {"M", "USB", "2400"}), "");
  expectClean(rigctl(server.port(), {"m"}), "USB\n2400\n");
  // The WSJT-X check: a set ending in 55 Hz reads back the same.
  expectClean(rigctl(server.port(), {"F", "14074055", "f"}), "14074055\n");
  server.stop();
  EXPECT_EQ(server.panel.sets, (std::vector<double>{7.05, 14.074055}));
}

TEST_F(HamlibClient, RigctlSetOutOfRangeIsRefused) {
  ServerThread server;
  server.start();
  const test::ProgramRun run = rigctl(server.port(), {"F", "400000000", "f"});
  // rigctl reports the error among its output, and goes on.
  EXPECT_NE(run.out.find("Invalid parameter"), std::string::npos) << run.out;
  EXPECT_TRUE(run.out.ends_with("\n7000000\n")) << run.out;
  server.stop();
  EXPECT_TRUE(server.panel.sets.empty());
}

TEST_F(HamlibClient, RigctlReadsTheReceiverFrequency) {
  ServerThread server(RigFrequency::Upper);
  server.panel.f = 3.0;
  server.panel.fi = 10.7;
  server.start();
  expectClean(rigctl(server.port(), {"f", "F", "14074055", "f"}), "13700000\n14074055\n");
  server.stop();
  EXPECT_EQ(server.panel.sets, (std::vector<double>{3.374055}));
}

// The reads loggers poll every cycle, and the attenuation as a level. On
// rigctl's command line a long command has no backslash.
TEST_F(HamlibClient, RigctlPollsAndSetsTheAttenuation) {
  ServerThread server;
  server.panel.att = 3.0f;
  server.start();
  expectClean(rigctl(server.port(), {"v", "s", "t", "get_powerstat", "l", "ATT", "L", "ATT", "10", "l", "ATT",
                                     "L", "RFPOWER", "0.01", "l", "RFPOWER"}),
              "VFOA\n0\nVFOA\n0\n1\n3\n10\n0.010000\n");
  server.stop();
  EXPECT_EQ(server.panel.attenuationSets, (std::vector<float>{10.0f, 20.0f}));
}

TEST_F(HamlibClient, RigctlThroughRigctld) {
  ServerThread server;
  server.start();
  {
    Rigctld proxy(server.port(), directory_.path());
    ASSERT_TRUE(proxy.ready()) << "rigctld did not come up";
    expectClean(rigctl(proxy.port(), {"F", "7050000"}), "");
    expectClean(rigctl(proxy.port(), {"f"}), "7050000\n");
    expectClean(rigctl(proxy.port(), {"M", "USB", "2400"}), "");
    expectClean(rigctl(proxy.port(), {"F", "7074055", "f", "m"}), "7074055\nUSB\n2400\n");
  }
  server.stop();
  EXPECT_EQ(server.panel.sets, (std::vector<double>{7.05, 7.074055}));
}

}  // namespace
}  // namespace vextral
