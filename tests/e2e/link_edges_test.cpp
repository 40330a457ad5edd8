// The real program at the edges of its port and trace: files that must not
// be confused, descriptors that were closed, time stamps that must be real.
// Every run uses --port=sim or names a device, so none can reach I/O ports.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/run_program.h"
#include "link/line_bits.h"
#include "link/serial_link.h"
#include "support/read_text.h"
#include "support/temp_dir.h"
#include "support/vcd_reader.h"

namespace vextral::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSettings = "10,9,100,0,888\r\n";

ProgramRun vextral(const TempDir& dir, std::vector<std::string> options, const std::string& input = "x",
                   const std::function<void()>& inChild = {}) {
  options.insert(options.begin(), VEXTRAL_BINARY);
  return runProgram(options, dir.path(), input, inChild);
}

struct TraceOnSettings {
  const char* name;
  bool settingsExist;
  // Makes what it needs in dir and gives the --trace argument.
  std::function<std::string(TempDir&)> trace;
};

class TraceOnSettingsTest : public ::testing::TestWithParam<TraceOnSettings> {};

// The trace is created before the settings are read: naming the settings
// file, by whatever path, would replace them with the waveform.
TEST_P(TraceOnSettingsTest, IsAUsageErrorAndTouchesNothing) {
  TempDir dir;
  if (GetParam().settingsExist) dir.write("vextral.dat", kSettings);
  const std::string trace = GetParam().trace(dir);
  const ProgramRun run = vextral(dir, {"--port=sim", "--trace=" + trace});
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find("names the settings file vextral.dat"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "") << "nothing ran";
  if (GetParam().settingsExist) {
    EXPECT_EQ(readText(dir.file("vextral.dat")), kSettings);
  } else {
    EXPECT_FALSE(fs::exists(dir.file("vextral.dat"))) << "nothing was created through the link";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, TraceOnSettingsTest,
    ::testing::Values(
        TraceOnSettings{"ByName", true, [](TempDir&) { return std::string("vextral.dat"); }},
        TraceOnSettings{"Dotted", true, [](TempDir&) { return std::string("./sub/../vextral.dat"); }},
        TraceOnSettings{"Absolute", true, [](TempDir& d) { return d.file("vextral.dat"); }},
        TraceOnSettings{"ByLink", true,
                        [](TempDir& d) {
                          fs::create_symlink("vextral.dat", d.path() / "trace.vcd");
                          return std::string("trace.vcd");
                        }},
        TraceOnSettings{"ByHardLink", true,
                        [](TempDir& d) {
                          fs::create_hard_link(d.path() / "vextral.dat", d.path() / "trace.vcd");
                          return std::string("trace.vcd");
                        }},
        TraceOnSettings{"ByDanglingLink", false,
                        [](TempDir& d) {
                          fs::create_symlink("vextral.dat", d.path() / "trace.vcd");
                          return std::string("trace.vcd");
                        }},
        TraceOnSettings{"BeforeItExists", false, [](TempDir&) { return std::string("vextral.dat"); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TraceBesideSettingsTest, AnotherFileIsTracedAndTheSettingsSaved) {
  TempDir dir;
  dir.write("vextral.dat", kSettings);
  fs::create_symlink("elsewhere.vcd", dir.path() / "trace.vcd");
  const ProgramRun run = vextral(dir, {"--port=sim", "--trace=trace.vcd"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readText(dir.file("vextral.dat")), kSettings);
  EXPECT_EQ(readVcd(dir.file("elsewhere.vcd")).writes().size(), 556u);
}

struct ClosedDescriptors {
  const char* name;
  std::vector<int> closed;
  int status;
};

class ClosedDescriptorsTest : public ::testing::TestWithParam<ClosedDescriptors> {};

// A standard descriptor closed by the caller must not be taken by the trace
// or the settings: the screen dump and the port line would land in them.
TEST_P(ClosedDescriptorsTest, NothingLandsInTheTraceOrTheSettings) {
  TempDir dir;
  dir.write("vextral.dat", kSettings);
  const std::vector<int> closed = GetParam().closed;
  const ProgramRun run = vextral(dir, {"--port=sim", "--trace=run.vcd"}, "x", [closed] {
    for (int fd : closed) close(fd);
  });
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, GetParam().status) << run.err;
  EXPECT_EQ(readText(dir.file("vextral.dat")), kSettings);
  const std::string trace = readText(dir.file("run.vcd"));
  EXPECT_EQ(trace.find("simulated chip"), std::string::npos) << "the port line landed in the trace";
  EXPECT_EQ(trace.find("MHz"), std::string::npos) << "the screen landed in the trace";
  const VcdFile file = parseVcd(trace);  // fails on anything that is no VCD
  EXPECT_EQ(file.writes().size(), 556u);
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, ClosedDescriptorsTest,
    ::testing::Values(ClosedDescriptors{"Input", {0}, 255},  // no keys: "Input past end of file"
                      ClosedDescriptors{"Output", {1}, 0},
                      ClosedDescriptors{"Error", {2}, 0},
                      ClosedDescriptors{"OutputAndError", {1, 2}, 0},
                      ClosedDescriptors{"All", {0, 1, 2}, 255}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TraceTimeTest, RealTimeShowsThePacingOfEveryWrite) {
  TempDir dir;
  dir.write("vextral.dat", kSettings);
  const ProgramRun run = vextral(dir, {"--port=sim", "--trace=run.vcd", "--trace-time=real"}, "\rx");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto writes = readVcd(dir.file("run.vcd")).writes();
  ASSERT_EQ(writes.size(), 2u * 556u) << "the first burst and Enter's";
  EXPECT_EQ(writes.front().time, 1);
  constexpr long long kPacingUs = SerialLink::kMinWriteIntervalNs / 1000;
  for (std::size_t i = 1; i < writes.size(); ++i) {
    ASSERT_GE(writes[i].time - writes[i - 1].time, kPacingUs) << "write " << i;
  }
}

TEST(TraceTimeTest, TheDefaultCountsTheWrites) {
  TempDir dir;
  dir.write("vextral.dat", kSettings);
  const ProgramRun run = vextral(dir, {"--port=sim", "--trace=run.vcd"}, "\rx");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto writes = readVcd(dir.file("run.vcd")).writes();
  ASSERT_EQ(writes.size(), 2u * 556u);
  for (std::size_t i = 0; i < writes.size(); ++i) ASSERT_EQ(writes[i].time, static_cast<long long>(i + 1));
}

// The bytes each chip-select frame of a trace carries, as the chip samples
// them (SDIO on the rising clock while chip select is low), in hexadecimal.
std::vector<std::string> framesOf(const VcdFile& trace) {
  std::vector<std::string> frames;
  std::string frame;
  int bits = 0;
  int value = 0;
  std::uint8_t previous = kCsBit;
  for (std::uint8_t byte : trace.portBytes()) {
    const bool selected = (byte & kCsBit) == 0;
    if (selected && (byte & kSclkBit) != 0 && (previous & kSclkBit) == 0) {
      value = value << 1 | ((byte & kSdioBit) != 0 ? 1 : 0);
      if (++bits == 8) {
        static const char kHex[] = "0123456789ABCDEF";
        frame += std::string(frame.empty() ? "" : " ") + kHex[value >> 4] + kHex[value & 15];
        bits = value = 0;
      }
    }
    if (!selected && (previous & kCsBit) == 0 && !frame.empty()) {
      frames.push_back(frame);
      frame.clear();
    }
    previous = byte;
  }
  return frames;
}

// The command the README gives decodes a trace with sigrok's SPI decoder
// into the very bytes of the burst, for both kinds of time stamp.
TEST(TraceReadersTest, SigrokDecodesEveryBurstAsTheChipTakesIt) {
  const std::string sigrok = "/usr/bin/sigrok-cli";
  ASSERT_TRUE(fs::exists(sigrok)) << "sigrok-cli is missing: bash scripts/install-deps.sh";
  for (const char* time : {"count", "real"}) {
    TempDir dir;
    dir.write("vextral.dat", kSettings);
    // Enter resends, 6 and 20 dB change the multiplier, l the output stage.
    const ProgramRun run =
        vextral(dir, {"--port=sim", "--trace=run.vcd", std::string("--trace-time=") + time}, "\r620\rlx");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> frames = framesOf(readVcd(dir.file("run.vcd")));
    ASSERT_EQ(frames.size(), 4u) << time;
    const ProgramRun decoded = runProgram(
        {sigrok, "-i", "run.vcd", "-P", "spi:clk=sclk:mosi=sdio:cs=cs:cs_polarity=active-low", "-A", "spi=mosi-transfer"},
        dir.path(), "");
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    std::string expected;
    for (const std::string& frame : frames) expected += "spi-1: " + frame + "\n";
    EXPECT_EQ(decoded.out, expected) << time;
    EXPECT_EQ(frames[0].substr(0, 14), "05 00 40 00 00") << "the update clock register comes first";
  }
}

// What fails as the run ends, when the port line is gone, is said on
// standard error after the screen: here the trace's last stamp, cut off by a
// file-size limit that everything before it fits.
TEST(RunEndTest, ATraceThatFailsAtTheEndIsReportedOnStandardError) {
  TempDir dir;
  dir.write("vextral.dat", kSettings);
  const ProgramRun whole = vextral(dir, {"--port=sim", "--trace=run.vcd"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  const auto size = static_cast<rlim_t>(fs::file_size(dir.file("run.vcd")));
  const std::string closing = "#557\n";
  ASSERT_EQ(readText(dir.file("run.vcd")).substr(size - closing.size()), closing);

  const ProgramRun cut = vextral(dir, {"--port=sim", "--trace=run.vcd"}, "x", [size] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{size - 1, size - 1};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(cut.status, 0) << cut.err;
  EXPECT_EQ(cut.err, "simulated chip (--port=sim)\nvextral: trace run.vcd: write failed\n");
  EXPECT_EQ(readText(dir.file("vextral.dat")), kSettings);
}

// --port names something that is no ppdev device, by its path alone or with
// the scheme spelled out: the program says so and never opens it.
class PortDeviceTest : public ::testing::TestWithParam<std::string> {};

TEST_P(PortDeviceTest, AFileThatIsNoPpdevDeviceIsNotOpened) {
  TempDir dir;
  dir.write("vextral.dat", kSettings);
  dir.write("notaport", "keep\n");
  const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watcher, 0);
  ASSERT_GE(inotify_add_watch(watcher, dir.file("notaport").c_str(), IN_OPEN | IN_MODIFY | IN_ATTRIB), 0);
  const ProgramRun run = vextral(dir, {"--port=" + GetParam() + dir.file("notaport")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find(dir.file("notaport") + " refused: not a ppdev device (a regular file)"), std::string::npos)
      << run.err;
  char events[4096];
  EXPECT_LT(read(watcher, events, sizeof events), 0) << "the file was opened or changed";
  close(watcher);
  EXPECT_EQ(readText(dir.file("notaport")), "keep\n");
}

INSTANTIATE_TEST_SUITE_P(Spellings, PortDeviceTest, ::testing::Values("", "ppdev:"),
                         [](const auto& info) { return std::string(info.param.empty() ? "PathAlone" : "WithScheme"); });

}  // namespace
}  // namespace vextral::test
