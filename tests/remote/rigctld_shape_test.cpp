// One list of commands sent to Hamlib's own rigctld (the dummy rig, -m 1)
// and to the server, comparing the shape of every reply: its lines, their
// labels and every "RPRT n". Values differ (the dummy rig starts at 145 MHz
// FM); how a client has to read them must not.
//
// Not in the list, as the two differ on purpose: "t" (the dummy rig has no
// PTT to read, the synthesizer never transmits), "\dump_state" (another
// rig's capabilities), "\set_vfo_opt" (the dummy rig refuses it), the
// extended "\chk_vfo" and the plain "\get_lock_mode" (rigctld 4.5 leaves
// out the header and status of one and adds a status to the other, which
// Hamlib's own client does not read), sets beyond what the synthesizer can
// make (the dummy rig takes any) and commands with a missing argument
// (rigctld waits for it on the next line).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "server_fixture.h"
#include "support/rigctld_proxy.h"
#include "support/temp_dir.h"

namespace vextral {
namespace {

using test::Rigctld;
using test::ServerThread;
using test::TestClient;

// Its reply marks where the reply before it ended; both answer it alike.
constexpr std::string_view kMarker = "+\\get_lock_mode\n";
constexpr std::string_view kMarkerReply = "get_lock_mode:\nLocked: 0\nRPRT 0\n";

const std::vector<std::string> kCommands = {
    "f",
    "+f",
    "F 7050000",
    "+F 7050000",
    ";\\set_freq 7074000",
    "m",
    "+m",
    "M USB 2400",
    "+M USB 2400",
    "v",
    "+v",
    "V VFOA",
    "+V VFOA",
    "V currVFO",
    "s",
    "+s",
    ";s",
    "\\get_powerstat",
    "+\\get_powerstat",
    "\\get_vfo_info VFOA",
    "+\\get_vfo_info VFOA",
    "l ATT",
    "+l ATT",
    ";l ATT",
    "l RFPOWER",
    "+l RFPOWER",
    "L ATT 10",
    "+L ATT 10",
    "L ATT x",
    "L RFPOWER 0.5",
    "+L RFPOWER 0.5",
    "l FOO",
    "+l FOO",
    "L FOO 1",
    "\\chk_vfo",
    "f m v",
};

// What the client has to read: "RPRT n" lines as they are, a labelled line
// as its label, a value line as a value, each part of a one-line extended
// reply on its own.
std::vector<std::string> shape(const std::string& reply) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : reply) {
    if (c != '\n' && c != ';') {
      part += c;
      continue;
    }
    const std::size_t colon = part.find(':');
    parts.push_back(part.starts_with("RPRT ") ? part
                    : colon == std::string::npos ? "<value>"
                                                 : part.substr(0, colon) + ": <value>");
    part.clear();
  }
  if (!part.empty()) parts.push_back("unfinished: " + part);
  return parts;
}

// The reply to one command, read up to the marker's reply.
std::string exchange(TestClient& client, const std::string& command) {
  client.send(command + "\n" + std::string(kMarker));
  std::string text;
  while (!text.ends_with(kMarkerReply)) {
    const std::string more = client.receiveOnce();
    if (more.empty()) {
      ADD_FAILURE() << command << ": the reply ended after \"" << text << "\"";
      return text;
    }
    text += more;
  }
  return text.substr(0, text.size() - kMarkerReply.size());
}

TEST(RigctldShape, EveryReplyHasTheShapeOfRigctlds) {
  ASSERT_TRUE(std::filesystem::exists(Rigctld::kProgram))
      << "Hamlib's programs are missing: bash scripts/install-deps.sh installs libhamlib-utils";
  test::TempDir directory;
  const Rigctld dummy({"-m", "1"}, directory.path());
  ASSERT_TRUE(dummy.ready()) << "rigctld did not come up";
  ServerThread server;
  server.start();
  TestClient theirs(dummy.port());
  TestClient ours(server.port());
  for (const std::string& command : kCommands) {
    const std::string expected = exchange(theirs, command);
    const std::string actual = exchange(ours, command);
    EXPECT_EQ(shape(actual), shape(expected)) << command << "\nrigctld: " << expected << "\nserver: " << actual;
  }
  // Quit is answered, then the connection closed.
  theirs.send("q\n");
  ours.send("q\n");
  EXPECT_EQ(ours.receiveUntilClosed(), theirs.receiveUntilClosed());
}

}  // namespace
}  // namespace vextral
