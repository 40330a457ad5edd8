// Rig-control clients against the whole program in-process: the protocol's
// sessions fed through the program's one wait, at the moments an operator
// would meet them.

#include "console/remote_panel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/program.h"
#include "program_fixture.h"
#include "remote/rig_session.h"
#include "support/scripted_events.h"
#include "ui/key_codes.h"

namespace vextral::test {
namespace {

constexpr const char* kDefaults = "10,9,100,0,888\r\n";

class RemotePanelTest : public ProgramFixture {
 protected:
  // One client's lines, answered at the program's next wait for a key; the
  // replies are kept in order.
  void clientSends(std::string lines) {
    events.then([this, lines] {
      session->receive(lines);
      std::string out;
      while (session->hasWork()) session->answer(out);
      replies.push_back(out);
    });
  }

  int runWith(ScriptedKeySource& keys) {
    Program program(screen, display, keys, *port, dir.path());
    RemotePanel panel;
    panel.attach(program);
    RigSession client(panel, RigFrequency::Output);
    session = &client;
    program.events().add(events);
    const int status = program.run();
    session = nullptr;
    settings = program.settings();
    fatalMessage = program.fatalMessage();
    return status;
  }

  ScriptedEventSource events;
  RigSession* session = nullptr;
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
  };
  const std::vector<Case> cases = {
      {"at the frequency prompt", kDefaults, keysFrom({"f7"}), keysFrom({".5\r", "x"}), "7.5,9,100,0,888\r\n"},
      {"on a help page", kDefaults, keysFrom({keys::kF1}), keysFrom({keys::kEsc, "x"}), kDefaults},
      {"at \"Press any key.\"", nullptr, {}, keysFrom({"\r", "x"}), kDefaults},
      // A step too large to multiply is an error: the first one recovers,
      // the second ends the run after its message.
      {"on the error screen",
       kDefaults,
       keysFrom({"s1e308\r", keys::kUp, "\r", "s1e308\r", keys::kUp}),
       keysFrom({"x"}),
       kDefaults,
       255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.file("vextral.dat"));
    if (c.settings != nullptr) writeSettings(c.settings);
    replies.clear();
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

}  // namespace
}  // namespace vextral::test
