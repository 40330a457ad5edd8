/*
 * Checks that namesSameFile tells whether two paths lead to one file, however they are spelled and
 * whether or not the file exists. Each table row builds a second path in a fresh temporary folder,
 * and the test compares it with vextral.dat there in both orders. A last test covers relative
 * paths, for which it changes the current directory of the whole process.
 */
#include "common/same_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/temp_dir.h"

namespace vextral {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

struct PathCase {
  const char* name;
  // Makes the second path in dir, beside dir/vextral.dat.
  std::function<fs::path(TempDir&)> other;
  // False leaves vextral.dat unwritten, so the paths must be matched without a file to look at.
  bool settingsExist;
  bool same;
};

class SameFileTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(SameFileTest, FindsTheOneFileBehindAnyPath) {
  TempDir dir;
  // Written before other runs, because the hard link row needs an existing file to link to.
  if (GetParam().settingsExist) dir.write("vextral.dat", "10,9,100,0,888\r\n");
  const fs::path other = GetParam().other(dir);
  EXPECT_EQ(namesSameFile(other, dir.path() / "vextral.dat"), GetParam().same) << other;
  EXPECT_EQ(namesSameFile(dir.path() / "vextral.dat", other), GetParam().same) << "either way round";
}

// The target is stored as given, and a relative one is resolved from the link's own folder:
// "vextral.dat" means the file beside the link. The target need not exist.
fs::path link(TempDir& dir, const std::string& name, const fs::path& target) {
  fs::create_symlink(target, dir.path() / name);
  return dir.path() / name;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SameFileTest,
    ::testing::Values(
        PathCase{"ThePathItself", [](TempDir& d) { return d.path() / "vextral.dat"; }, true, true},
        PathCase{"WithDots", [](TempDir& d) { return d.path() / "." / "sub" / ".." / "vextral.dat"; }, true, true},
        PathCase{"ThroughALink", [](TempDir& d) { return link(d, "trace.vcd", "vextral.dat"); }, true, true},
        PathCase{"ThroughTwoLinks",
                 [](TempDir& d) {
                   link(d, "first", "vextral.dat");
                   return link(d, "second", d.path() / "first");
                 },
                 true, true},
        PathCase{"ThroughALinkedFolder",
                 [](TempDir& d) { return link(d, "here", d.path()) / "vextral.dat"; }, true, true},
        PathCase{"AHardLink",
                 [](TempDir& d) {
                   fs::create_hard_link(d.path() / "vextral.dat", d.path() / "hard");
                   return d.path() / "hard";
                 },
                 true, true},
        PathCase{"ADanglingLinkToWhereItWouldBe",
                 [](TempDir& d) { return link(d, "trace.vcd", "vextral.dat"); }, false, true},
        PathCase{"TheMissingFileByADottedPath",
                 [](TempDir& d) { return d.path() / "sub" / ".." / "vextral.dat"; }, false, true},
        PathCase{"AnotherFile",
                 [](TempDir& d) {
                   d.write("trace.vcd", "");
                   return d.path() / "trace.vcd";
                 },
                 true, false},
        PathCase{"ANewFile", [](TempDir& d) { return d.path() / "trace.vcd"; }, true, false},
        PathCase{"ALinkElsewhere", [](TempDir& d) { return link(d, "trace.vcd", "other.vcd"); }, true, false},
        PathCase{"ALoopOfLinks",
                 [](TempDir& d) {
                   // Link a is made before b exists; the second link then closes the loop, which
                   // must give false and not hang or throw.
                   link(d, "a", d.path() / "b");
                   return link(d, "b", d.path() / "a");
                 },
                 true, false},
        PathCase{"TheSameNameElsewhere",
                 [](TempDir& d) {
                   d.write("sub/vextral.dat", "");
                   return d.path() / "sub" / "vextral.dat";
                 },
                 true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SameFileTest, RelativePathsAreTakenFromTheCurrentDirectory) {
  TempDir dir;
  dir.write("vextral.dat", "");
  // Kept so that later tests in this process start from the directory they expect. The checks
  // between are EXPECT, which go on after a failure and so still reach the line that puts it back.
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  EXPECT_TRUE(namesSameFile("vextral.dat", dir.path() / "vextral.dat"));
  EXPECT_TRUE(namesSameFile("./vextral.dat", "vextral.dat"));
  EXPECT_FALSE(namesSameFile("trace.vcd", "vextral.dat"));
  fs::current_path(before);
}

}  // namespace
}  // namespace vextral
