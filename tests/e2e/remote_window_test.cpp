// The rig-control server with the window as the display: the same sets, the
// same bursts, saved when the window is closed.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "e2e/rig_clients.h"
#include "e2e/run_program.h"
#include "e2e/virtual_desktop.h"
#include "support/read_text.h"
#include "support/temp_dir.h"
#include "support/vcd_reader.h"

namespace vextral::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kSettings = "10,9,100,0,888\r\n";

TEST(RemoteInWindow, ASetReachesTheChipAsTypingDoesAndIsSavedWhenTheWindowCloses) {
  TempDir typedDir;
  typedDir.write("vextral.dat", kSettings);
  const ProgramRun typed = runProgram({VEXTRAL_BINARY, "--port=sim", "--trace=trace.vcd"}, typedDir.path(), "f7.05\rx");
  ASSERT_EQ(typed.status, 0) << typed.err;

  VirtualDesktop desktop;
  TempDir dir;
  dir.write("vextral.dat", kSettings);
  // The window shows the port only as pixels: the port is chosen here.
  const int port = freeLoopbackPort();
  const std::string address = "127.0.0.1:" + std::to_string(port);
  // The X and D-Bus libraries SDL loads leave allocations the leak checker
  // cannot name; the window's own code is leak-checked by its unit tests.
  const Child program = spawn({VEXTRAL_BINARY, "--window", "--port=sim", "--listen=" + address, "--trace=trace.vcd"},
                              {desktop.environment(), "ASAN_OPTIONS=detect_leaks=0", "SDL_AUDIODRIVER=dummy"},
                              dir.path().string(), -1, dir.file("stderr.txt"));
  const auto window = desktop.findWindow("Vextral", 30s);
  ASSERT_TRUE(window) << readText(dir.file("stderr.txt"));
  bool listening = false;
  for (int attempt = 0; attempt < 400 && !listening; ++attempt) {
    listening = listensOn(port);
    if (!listening) std::this_thread::sleep_for(25ms);
  }
  ASSERT_TRUE(listening) << readText(dir.file("stderr.txt"));

  expectAnswered(rigctl(address, {"F", "7050000"}, dir), "F 7050000");
  const ProgramRun read = rigctl(address, {"f"}, dir);
  expectAnswered(read, "f");
  EXPECT_EQ(read.out, "7050000\n");

  desktop.closeWindow(*window);
  EXPECT_EQ(waitExit(program.pid, 30s), 0) << readText(dir.file("stderr.txt"));
  ::close(program.output);
  EXPECT_EQ(readText(dir.file("vextral.dat")), "7.05,9,100,0,888\r\n") << "closing the main screen saves";
  EXPECT_EQ(readVcd(dir.file("trace.vcd")).portBytes(), readVcd(typedDir.file("trace.vcd")).portBytes())
      << "the remote set's burst is the typed frequency's";
}

}  // namespace
}  // namespace vextral::test
