// Rig-control clients against the whole program in-process: the protocol's
// sessions fed through the program's one wait, at the moments an operator
// would meet them.

#include "console/remote_panel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "console/program.h"
#include "console/remote_control.h"
#include "program_fixture.h"
#include "remote/rig_session.h"
#include "support/scripted_events.h"
#include "support/scripted_transport.h"
#include "ui/key_codes.h"

namespace vextral::test {
namespace {

constexpr const char* kDefaults = "10,9,100,0,888\r\n";

class RemotePanelTest : public ProgramFixture {
 protected:
  // One client's lines, taken in at the program's next wait for a key.
  void clientSends(std::string lines) {
    events.then([this, lines] { client->deliver(lines); });
  }

  // The whole program with a rigctld endpoint whose one client follows the
  // script; what the client was sent is kept in replies, one entry a send.
  int runWith(ScriptedKeySource& keys) {
    Program program(screen, display, keys, faultingPort, dir.path());
    RemoteControl remote;
    auto transport = std::make_unique<ScriptedTransport>();
    client = transport.get();
    faultingPort.onFault = [this] { protocolOnStackAtFault = client->protocolOnStack; };
    remote.addEndpoint(std::move(transport), rigSessions(remote.panel(), RigFrequency::Output), "test client");
    remote.attach(program);
    program.events().add(events);
    const int status = program.run();
    program.events().remove(events);
    replies = client->sent;
    settings = program.settings();
    fatalMessage = program.fatalMessage();
    return status;
  }

  ScriptedEventSource events;
  ScriptedTransport* client = nullptr;
  bool protocolOnStackAtFault = true;  // the protocol's code running when a burst failed
  std::vector<std::string> replies;
};

TEST_F(RemotePanelTest, ASetOnTheMainScreenIsCarriedOutShownSentAndSaved) {
  writeSettings(kDefaults);
  const auto burstsBefore = [this] { return chip().bursts(); };
  long long burstsAtSet = -1;
  clientSends("F 7050000\nf\n");
  events.then([&] { burstsAtSet = burstsBefore(); });
  ScriptedKeySource keys({}, ScriptedKeySource::AtEnd::EndOfInput);
  keys.then({}).then({}).then(keysFrom({"x"}));
  EXPECT_EQ(runWith(keys), 0) << fatalMessage;
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0], "RPRT 0\n7050000\n");
  EXPECT_EQ(burstsAtSet, 2) << "the start's burst and the set's, done before the reply";
  EXPECT_NE(display.frameWith("<1> f  =   7.050000 MHz"), nullptr) << "shown as a typed value is";
  EXPECT_EQ(settingsFile(), "7.05,9,100,0,888\r\n");
}

TEST_F(RemotePanelTest, SetsAreRefusedWhereTheOperatorIsBusyAndReadsStillAnswer) {
  struct Case {
    const char* name;
    const char* settings;  // nullptr: no file, so the "Press any key." prompt comes first
    std::vector<KeyCode> before;
    std::vector<KeyCode> after;
    const char* saved;
    int status = 0;
    std::set<int> failingBursts = {};
  };
  const std::vector<Case> cases = {
      {"at the frequency prompt", kDefaults, keysFrom({"f7"}), keysFrom({".5\r", "x"}), "7.5,9,100,0,888\r\n"},
      {"on a help page", kDefaults, keysFrom({keys::kF1}), keysFrom({keys::kEsc, "x"}), kDefaults},
      {"at \"Press any key.\"", nullptr, {}, keysFrom({"\r", "x"}), kDefaults},
      // A burst that fails is an error: the first one recovers, the second
      // ends the run after its message. Enter sends bursts 2 and 4; the
      // main screen after the recovery sends burst 3.
      {"on the error screen",
       kDefaults,
       keysFrom({"\r", "\r", "\r"}),
       keysFrom({"x"}),
       kDefaults,
       255,
       {2, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.file("vextral.dat"));
    if (c.settings != nullptr) writeSettings(c.settings);
    faultingPort.failBursts(c.failingBursts);
    clientSends("F 3000000\nf\n");
    ScriptedKeySource keys(c.before, ScriptedKeySource::AtEnd::EndOfInput);
    keys.then({}).then(c.after);
    EXPECT_EQ(runWith(keys), c.status) << fatalMessage;
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], "RPRT -9\n10000000\n");
    EXPECT_EQ(settingsFile(), c.saved);
    EXPECT_EQ(fatalMessage.rfind("Overflow", 0) == 0, c.status == 255) << fatalMessage;
  }
}

// The burst of a remote set fails: it ran in the command loop, not inside
// the wait or the protocol's code, so the fault reaches the error trap
// through the loop alone; the recovery runs, and the client gets its error
// reply after it, then its other lines' replies.
TEST_F(RemotePanelTest, AFaultInTheBurstOfASetReachesTheErrorTrapAndTheClientStillGetsItsReply) {
  writeSettings(kDefaults);
  bool recoveryShownAtReply = false;
  events.then([this, &recoveryShownAtReply] {
    client->onSend = [this, &recoveryShownAtReply](const std::string&) {
      recoveryShownAtReply = screen.rowCharacters(15).find("Default values used") != std::string::npos;
    };
    faultingPort.failNextBurst();
    client->deliver("F 3000000\nf\n");
  });
  ScriptedKeySource keys({}, ScriptedKeySource::AtEnd::EndOfInput);
  keys.then({}).then({}).then(keysFrom({"\r"})).then(keysFrom({"x"}));
  EXPECT_EQ(runWith(keys), 0) << fatalMessage;
  EXPECT_FALSE(protocolOnStackAtFault);
  EXPECT_EQ(replies, std::vector<std::string>{"RPRT -7\n10000000\n"});
  EXPECT_TRUE(recoveryShownAtReply);
  EXPECT_EQ(settingsFile(), kDefaults) << "the defaults of the recovery, saved at the end";
}

}  // namespace
}  // namespace vextral::test
