/*
 * Records port bytes with VcdTrace and reads the resulting waveform back through a VCD parser. The
 * trace splits a byte into four line wires and adds a fifth, write, that flips with each record,
 * so that repeated bytes remain visible. Time counts writes rather than real time: step 0 holds
 * the initial zeros and the k-th record stands at time k. Tests that read a trace still in use
 * flush it first, and destroying the trace adds a closing time stamp.
 */
#include "link/vcd_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/vcd_reader.h"

namespace vextral {
namespace {

using test::parseVcd;
using test::readText;
using test::readVcd;
using test::TempDir;

// The folder must be declared before the path, whose initial value is made from it.
class VcdTraceTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = dir.file("burst.vcd");
};

TEST_F(VcdTraceTest, DeclaresFiveOneBitWiresInOneScopeInMicroseconds) {
  VcdTrace trace(path);
  trace.flush();
  const auto file = readVcd(path);
  EXPECT_EQ(file.timescale, "1 us");
  EXPECT_EQ(file.scopes, 1);
  std::vector<std::string> names;
  for (const auto& [id, var] : file.vars) {
    EXPECT_EQ(var.type, "wire");
    EXPECT_EQ(var.width, 1);
    names.push_back(var.name);
  }
  // The wires come back in order of their identifiers, so they are sorted to compare names alone.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"cs", "ioReset", "sclk", "sdio", "write"}));
  EXPECT_NE(readText(path).find("$timescale 1 us $end\n"), std::string::npos);
}

TEST_F(VcdTraceTest, WritesEveryWireExplicitlyAtTimeZero) {
  VcdTrace trace(path);
  trace.flush();
  const std::string text = readText(path);
  // The starting values must stand as plain changes under time 0, without a dump block around
  // them.
  EXPECT_EQ(text.find("$dumpvars"), std::string::npos);
  const auto file = parseVcd(text);
  ASSERT_EQ(file.steps.size(), 1u);
  EXPECT_EQ(file.steps[0].time, 0);
  EXPECT_EQ(file.steps[0].changes,
            (std::map<std::string, int>{{"cs", 0}, {"ioReset", 0}, {"sclk", 0}, {"sdio", 0}, {"write", 0}}));
}

TEST_F(VcdTraceTest, TheKthWriteIsAtTimeKAndWriteToggles) {
  // The repeated 24 changes no line, so just the write wire marks that step.
  const std::vector<std::uint8_t> bytes = {0, 4, 0, 16, 24, 24, 16, 2, 18, 30, 0};
  VcdTrace trace(path);
  for (std::uint8_t byte : bytes) trace.record(byte);
  trace.flush();

  const auto file = readVcd(path);
  // One step more than there are bytes, because time 0 is not a write.
  ASSERT_EQ(file.steps.size(), bytes.size() + 1);
  ASSERT_EQ(file.writes().size(), bytes.size());
  const auto states = file.states();
  for (std::size_t k = 1; k < file.steps.size(); ++k) {
    EXPECT_EQ(file.steps[k].time, static_cast<long long>(k));
    EXPECT_EQ(states[k].at("write"), static_cast<int>(k % 2)) << "at " << k;
    EXPECT_EQ(file.steps[k].changes.count("write"), 1u) << "a write that changes no line still shows";
  }
  EXPECT_EQ(file.portBytes(), bytes);
}

TEST_F(VcdTraceTest, OnlyChangedLinesAreWrittenAtAStep) {
  // From 24 to 16 the clock falls and the data line stays high, so sdio must be missing from the
  // second step.
  VcdTrace trace(path);
  trace.record(24);
  trace.record(16);
  trace.flush();
  const auto file = readVcd(path);
  ASSERT_EQ(file.steps.size(), 3u);
  EXPECT_EQ(file.steps[1].changes, (std::map<std::string, int>{{"sclk", 1}, {"sdio", 1}, {"write", 1}}));
  EXPECT_EQ(file.steps[2].changes, (std::map<std::string, int>{{"sclk", 0}, {"write", 0}}));
}

TEST_F(VcdTraceTest, FlushMakesTheRecordsReadableWhileTracing) {
  VcdTrace trace(path);
  for (int i = 0; i < 3; ++i) trace.record(8);
  trace.flush();
  // Three records and time 0 make four steps; there is no closing stamp while the trace is still
  // open.
  EXPECT_EQ(readVcd(path).steps.size(), 4u);
}

// Viewers give a value the time up to the next stamp: without a closing one
// the last write would not show.
TEST_F(VcdTraceTest, TheEndOfTheRunClosesTheLastWrite) {
  {
    // The inner scope destroys the trace before the file is read, since the closing stamp is
    // written at that point.
    VcdTrace trace(path);
    for (int i = 0; i < 1000; ++i) trace.record(i % 2 == 0 ? 8 : 2);
  }
  const auto file = readVcd(path);
  // Time 0, 1000 writes and the closing stamp at 1001 make 1002 steps. The last byte, for i = 999,
  // is 2, so chip select is still high at the end.
  ASSERT_EQ(file.steps.size(), 1002u);
  EXPECT_EQ(file.writes().size(), 1000u);
  EXPECT_EQ(file.steps.back().time, 1001);
  EXPECT_TRUE(file.steps.back().changes.empty());
  EXPECT_EQ(file.states().back().at("cs"), 1);
}

TEST_F(VcdTraceTest, AFileThatCannotBeCreatedIsNamed) {
  // The parent folder does not exist, so creating the file fails and the constructor throws; the
  // message must hold the whole path.
  const std::string missing = dir.file("no-such-folder/trace.vcd");
  try {
    VcdTrace trace(missing);
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(missing), std::string::npos) << error.what();
  }
}

TEST_F(VcdTraceTest, AFullDiskIsReported) {
  // On Linux this device can be opened, but writing to it fails for lack of space. The error is
  // not thrown: it is kept and can be read through failure() before anything is recorded.
  VcdTrace trace("/dev/full");
  EXPECT_EQ(trace.failure(), "trace /dev/full: write failed");
}

}  // namespace
}  // namespace vextral
