/*
 * Checks how settings become one line of text and are read back, and how that line is loaded from
 * and saved to vextral.dat on a real file system. The first half works on strings through
 * formatPlain, settingsLine and readSettingsFields. The second half uses a fresh directory for
 * each test and goes through loadFrom and saveIn, which turn a ProgramError into its message so
 * that a test compares one string. Work that changes limits, user or mounts runs in a child
 * process, which hands a string back. Several tests need root to set owners, become nobody or
 * mount.
 */
#include "console/settings_file.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/program_error.h"
#include "common/settings.h"
#include "console/file_error.h"
#include "support/case_name.h"
#include "support/in_child.h"
#include "support/read_text.h"

namespace vextral {
namespace {

namespace fs = std::filesystem;

// The number serves as both user and group id; it is the usual one of nobody on Linux.
constexpr uid_t kNobody = 65534;
// The text of the settings 10, 9, 100, 0, 888. Tests use it both as old content and as the
// expected result of saving kDefaults.
const std::string kDefaultsLine = "10,9,100,0,888\r\n";

// ---------------------------------------------------------------- formatPlain

struct PlainCase {
  // Single and Int16 values are held here as doubles too. That widening is exact, so 0.1f arrives
  // with its float error and the kind decides how many digits are shown.
  double value;
  NumberKind kind;
  std::string text;
};

// GoogleTest prints a failing parameter with this operator; without it the report would be a dump
// of the object's bytes.
std::ostream& operator<<(std::ostream& out, const PlainCase& c) {
  return out << c.text << " kind " << static_cast<int>(c.kind);
}

// Names a case by the text it gives and the kind of the value.
std::string textAndKind(const ::testing::TestParamInfo<PlainCase>& info) {
  // The kind must be part of the name, because names within a suite have to differ and a text can
  // occur twice: 7.0503 is there as a Double and as a Single.
  return test::caseName(info.param.text) + "_" + test::kindName(info.param.kind);
}

class FormatPlain : public ::testing::TestWithParam<PlainCase> {};

TEST_P(FormatPlain, GivesThePlainTextForm) {
  EXPECT_EQ(formatPlain(GetParam().value, GetParam().kind), GetParam().text);
}

// Adding 0.001 twice may end a last bit away from the literal 10.002. The text must still be
// 10.002, since it shows no more than 15 significant digits.
double tenPlusTwoThousandths() {
  volatile double f = 10;  // summed at run time, in double precision
  f = f + 0.001;
  f = f + 0.001;
  return f;
}

// A Double shows up to 15 digits and a Single up to 7, and a value that does not fit in that many
// places gets an exponent, D for Double and E for Single. 1e14 has 15 digits and stays plain, 1e15
// would need 16 and becomes 1D+15. Below one, 1e-15 fits in 15 decimals, but 1.5e-15 would need
// 16. A zero before the point is dropped.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatPlain,
    ::testing::Values(
        PlainCase{10, NumberKind::Double, "10"},
        PlainCase{7.0503, NumberKind::Double, "7.0503"},
        PlainCase{tenPlusTwoThousandths(), NumberKind::Double, "10.002"},
        PlainCase{0.5, NumberKind::Double, ".5"}, PlainCase{-2.5, NumberKind::Double, "-2.5"},
        PlainCase{1.0 / 3, NumberKind::Double, ".333333333333333"},
        PlainCase{1e14, NumberKind::Double, "100000000000000"},
        PlainCase{1e15, NumberKind::Double, "1D+15"},
        PlainCase{1e-15, NumberKind::Double, ".000000000000001"},
        PlainCase{1.5e-15, NumberKind::Double, "1.5D-15"},
        PlainCase{1e100, NumberKind::Double, "1D+100"},
        PlainCase{0, NumberKind::Single, "0"}, PlainCase{0.1f, NumberKind::Single, ".1"},
        PlainCase{7.0503f, NumberKind::Single, "7.0503"},
        PlainCase{2.0f / 3, NumberKind::Single, ".6666667"},
        PlainCase{12345678.0f, NumberKind::Single, "1.234568E+07"},
        PlainCase{1e-5f, NumberKind::Single, ".00001"},
        PlainCase{1e-8f, NumberKind::Single, "1E-08"},
        PlainCase{888, NumberKind::Int16, "888"}, PlainCase{-1, NumberKind::Int16, "-1"}),
    textAndKind);

// These cases sit on the borders of rounding and of the exponent form. Negative zero loses its
// sign, and 999999999999999.9 rounds up to a sixteenth digit and so turns into 1D+15. 3.5e-9 needs
// ten decimals and stays plain, while 1.25e-14 would need sixteen.
INSTANTIATE_TEST_SUITE_P(
    Edges, FormatPlain,
    ::testing::Values(
        PlainCase{-0.0, NumberKind::Double, "0"}, PlainCase{0, NumberKind::Int16, "0"},
        PlainCase{-32768, NumberKind::Int16, "-32768"},
        PlainCase{12.5f, NumberKind::Single, "12.5"},
        PlainCase{-12345678.0f, NumberKind::Single, "-1.234568E+07"},
        PlainCase{9999999.5f, NumberKind::Single, "1E+07"},  // carry out of the first digit
        PlainCase{1234567.0f, NumberKind::Single, "1234567"},
        PlainCase{999999999999999.9, NumberKind::Double, "1D+15"},
        PlainCase{123456789012345.6, NumberKind::Double, "123456789012346"},
        PlainCase{0.1, NumberKind::Double, ".1"},
        PlainCase{-1e-100, NumberKind::Double, "-1D-100"},
        // Rounded up, the largest double would read back beyond the range.
        PlainCase{1.7976931348623157e308, NumberKind::Double, "1.79769313486231D+308"},
        PlainCase{-1.7976931348623157e308, NumberKind::Double, "-1.79769313486231D+308"},
        PlainCase{3.4028234663852886e38f, NumberKind::Single, "3.402823E+38"},
        PlainCase{3.5e-9, NumberKind::Double, ".0000000035"},
        PlainCase{1.25e-14, NumberKind::Double, "1.25D-14"},
        PlainCase{1e-7f, NumberKind::Single, ".0000001"}),
    textAndKind);

// What is saved loads again, as the same value or the nearest one that its
// text can hold.
TEST(SettingsLine, LoadsAgainAtTheTopOfTheRange) {
  constexpr double kLargest = std::numeric_limits<double>::max();
  // The third value is the double just below the largest. It too would round to
  // 1.79769313486232E308, beyond the range, so its last digit has to be cut like that of the
  // largest. -32768 is the lowest Int16.
  const Settings saved{kLargest, -kLargest, std::nextafter(kLargest, 0), std::numeric_limits<float>::max(), -32768};
  Settings loaded;
  ASSERT_NO_THROW(readSettingsFields(settingsLine(saved), loaded)) << settingsLine(saved);
  // The loaded value is the one the 15 digits stand for, slightly below the value saved; equality
  // with kLargest is not to be expected.
  EXPECT_EQ(loaded.f, 1.79769313486231e308);
  EXPECT_EQ(loaded.fi, -1.79769313486231e308);
  EXPECT_EQ(loaded.fref, 1.79769313486231e308);
  EXPECT_EQ(loaded.att, 3.402823e38f);
  EXPECT_EQ(loaded.lptAddr, -32768);
}

TEST(SettingsLine, IsTheFiveFieldsCommaSeparatedWithCrLf) {
  EXPECT_EQ(settingsLine(Settings{10, 9, 100, 0, 888}), kDefaultsLine);
  // 14 characters of text plus the carriage return and the line feed.
  EXPECT_EQ(settingsLine(Settings{10, 9, 100, 0, 888}).size(), 16u);
  EXPECT_EQ(settingsLine(Settings{7.0503, 9, 100, 0, 888}), "7.0503,9,100,0,888\r\n");
  // Each field is written by its own kind: the third, a double, gives 1D+15, the attenuation is a
  // Single and the port an Int16, which may be negative.
  EXPECT_EQ(settingsLine(Settings{0.5, 10.7, 1e15, 12.5f, -1}), ".5,10.7,1D+15,12.5,-1\r\n");
}

// ---------------------------------------------------------- the field reader

// What the reader leaves in Settings that started out as all -1.
struct ReadCase {
  std::string name;
  std::string bytes;
  // A field that was not reached, or whose conversion failed, is expected to keep its -1.
  Settings expected;
  std::string error;  // empty: loads without an error
};

std::ostream& operator<<(std::ostream& out, const ReadCase& c) { return out << c.name; }

class ReadSettingsFields : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadSettingsFields, StoresEachFieldAsItConverts) {
  const ReadCase& c = GetParam();
  // The -1 marks tell a field that was stored as 0 from one that was not stored at all.
  Settings settings{-1, -1, -1, -1, -1};
  std::string error;
  // Only a ProgramError counts as an answer of the reader. Another exception leaves the test body
  // and fails the case.
  try {
    readSettingsFields(c.bytes, settings);
  } catch (const ProgramError& e) {
    error = e.what();
  }
  EXPECT_EQ(error, c.error);
  // The fields are compared after an error as well: those before the failing one are already
  // stored by then, so a caller that wants all or nothing must read into a copy.
  EXPECT_EQ(settings.f, c.expected.f);
  EXPECT_EQ(settings.fi, c.expected.fi);
  EXPECT_EQ(settings.fref, c.expected.fref);
  EXPECT_EQ(settings.att, c.expected.att);
  EXPECT_EQ(settings.lptAddr, c.expected.lptAddr);
}

const Settings kDefaults{10, 9, 100, 0, 888};
const std::string kPastEnd = "Input past end of file";

// Commas, runs of spaces and carriage returns end a field; a line feed by itself does not. In "10
// x,9,100,0" the space ends the 10, and x begins the second field, which holds no number and gives
// 0, so 9 lands in the third. In "10\r\n\r\n9,100,0" the empty line is likewise a field of its own
// with the value 0.
INSTANTIATE_TEST_SUITE_P(
    Separators, ReadSettingsFields,
    ::testing::Values(
        ReadCase{"Commas", "7.0503,10.7,100,12.5,956", {7.0503, 10.7, 100, 12.5f, 956}, ""},
        ReadCase{"CommasAndLineEnd", kDefaultsLine, kDefaults, ""},
        ReadCase{"Spaces", "10 9 100 0 888", kDefaults, ""},
        ReadCase{"LeadingAndRepeatedSpaces", "  10   9 100  0  888", kDefaults, ""},
        ReadCase{"OnePerLine", "10\r\n9\r\n100\r\n0\r\n888\r\n", kDefaults, ""},
        ReadCase{"SpacesBeforeSeparators", "10 ,9  ,100 \r\n0 \r\n888", kDefaults, ""},
        ReadCase{"LoneCarriageReturns", "10\r9\r100\r0\r888", kDefaults, ""},
        ReadCase{"LineFeedAfterTheLine", "10,9,100,0,888\n", kDefaults, ""},
        ReadCase{"LineFeedInAField", "10\n,9,100,0,888", kDefaults, ""},
        ReadCase{"NothingAfterTheFifthFieldIsRead", "10,9,100,0,888,junk\x1a", kDefaults, ""},
        // A space ends the field; what follows the spaces begins the next one.
        ReadCase{"SpaceThenText", "10 x,9,100,0", {10, 0, 9, 100, 0}, ""},
        ReadCase{"EmptyLineEndsAField", "10\r\n\r\n9,100,0", {10, 0, 9, 100, 0}, ""},
        ReadCase{"SpaceThenCommaIsOneSeparator", "10, ,100,0,888", {10, 0, 100, 0, 888}, ""}),
    [](const auto& info) { return info.param.name; });

// &H378 is hexadecimal: 3 * 256 + 7 * 16 + 8 = 888. 888.5 lies halfway and goes to the even 888.
// The cases with NUL bytes pass a length, since a string built from the bare literal would end at
// the first NUL, and the literal is split so that a digit after \0 does not become part of the
// escape.
INSTANTIATE_TEST_SUITE_P(
    Contents, ReadSettingsFields,
    ::testing::Values(
        ReadCase{"NoNumberGivesZero", "abc,9,100,0,888", {0, 9, 100, 0, 888}, ""},
        ReadCase{"TextAfterTheNumberIgnored", "12abc,9,100,0,888", {12, 9, 100, 0, 888}, ""},
        ReadCase{"FourCommasAndLineEnd", ",,,,\r\n", {0, 0, 0, 0, 0}, ""},
        ReadCase{"Hexadecimal", "10,9,100,0,&H378", kDefaults, ""},
        ReadCase{"Int16RoundsHalfToEven", "10,9,100,0,888.5", kDefaults, ""},
        ReadCase{"SingleRounded", "10,9,100,0.1,888", {10, 9, 100, 0.1f, 888}, ""},
        ReadCase{"NulBytesDropped", std::string("1\0" "0,9,1\0\0" "00,0,888", 18), kDefaults, ""},
        ReadCase{"NulBytesBetweenFields", std::string("10,\0 9,100,0,888", 16), kDefaults, ""}),
    [](const auto& info) { return info.param.name; });

// Four commas alone make four empty fields and then the data ends, whereas the same commas with a
// line end, above, make five. "10\n9\n100\n0\n888\n" is read as the single number 1091000888. Byte
// 0x1A ends the data, yet a last field already begun still counts: 8 is stored out of 8\x1a88.
// 40000 exceeds the Int16 limit of 32767, and 1E39 the range of a float.
INSTANTIATE_TEST_SUITE_P(
    Errors, ReadSettingsFields,
    ::testing::Values(
        ReadCase{"Empty", "", {-1, -1, -1, -1, -1}, kPastEnd},
        ReadCase{"OnlySpaces", "   ", {-1, -1, -1, -1, -1}, kPastEnd},
        ReadCase{"FourFields", "7,8,9,5", {7, 8, 9, 5, -1}, kPastEnd},
        ReadCase{"FourCommasWithoutLineEnd", ",,,,", {0, 0, 0, 0, -1}, kPastEnd},
        ReadCase{"TrailingSpacesAreNoField", "10,9,100,0   ", {10, 9, 100, 0, -1}, kPastEnd},
        // A line feed alone joins the lines into the first field.
        ReadCase{"LineFeedsAlone", "10\n9\n100\n0\n888\n", {1091000888, -1, -1, -1, -1}, kPastEnd},
        ReadCase{"CtrlZEndsTheData", "10,9,\x1a" "100,0,888", {10, 9, -1, -1, -1}, kPastEnd},
        ReadCase{"CtrlZInTheLastField", "10,9,100,0,8\x1a" "88", {10, 9, 100, 0, 8}, ""},
        ReadCase{"PortOverflow", "10,9,100,0,40000", {10, 9, 100, 0, -1}, "Overflow"},
        ReadCase{"AttenuationOverflow", "10,9,100,1E39,888", {10, 9, 100, -1, -1}, "Overflow"},
        ReadCase{"FrequencyOverflow", "1D309,9,100,0,888", {-1, -1, -1, -1, -1}, "Overflow"},
        ReadCase{"TypeMismatch", "10,5.5%,100,0,888", {10, -1, -1, -1, -1}, "Type mismatch"}),
    [](const auto& info) { return info.param.name; });

// ------------------------------------------------------------- on the disk

// A fresh directory under /tmp, which every user may reach, removed after.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/vextral-settings-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // Some tests leave the directory without write permission, and a user other than root could
    // not empty it then. Errors go into a variable, so a failed clean-up neither throws nor hides
    // the result of the test.
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, ignored);
    fs::remove_all(dir_, ignored);
  }

  fs::path file() const { return dir_ / "vextral.dat"; }

  static void write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string read(const fs::path& path) { return test::readText(path); }
  // Lists hidden names too, so a temporary file that a save left behind shows up whatever it is
  // called.
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename());
    return names;
  }
  // Follows links and so describes the file at the end of them. A failure is recorded by EXPECT
  // and an all-zero status is returned.
  static struct stat statOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status;
  }
  // Does not follow links, unlike statOf: it gives the mode of the name itself.
  static mode_t modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0);
    return status.st_mode;
  }

  // The ProgramError message of a save, or "saved".
  static std::string saveIn(const fs::path& directory, const Settings& settings) {
    // A new SettingsFile is made for each call, so nothing learned about the path in one save can
    // carry over to the next.
    try {
      SettingsFile(directory).save(settings);
      return "saved";
    } catch (const ProgramError& e) {
      return e.what();
    }
  }
  // The settings are passed by reference so that a test can also see what a refused load left in
  // them.
  static std::string loadFrom(const fs::path& directory, Settings& settings) {
    try {
      SettingsFile(directory).load(settings);
      return "loaded";
    } catch (const ProgramError& e) {
      return e.what();
    }
  }

  fs::path dir_;
};

using test::inChild;

// Makes the rest of the child run as nobody, so that permission bits refuse
// for real even when the tests run as root. Fails loudly rather than letting
// a privileged child pass.
void becomeNobody() {
  // The order matters: once the user id is given up, the process may no longer change its groups
  // or group id. The last check confirms that the effective user has really changed.
  if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0 ||
      ::geteuid() != kNobody) {
    // Throwing leaves the child's work before the load or save under test, which would otherwise
    // run as root and succeed for the wrong reason.
    throw std::runtime_error("cannot drop privileges to nobody (the test needs root)");
  }
}

// lchown changes a link itself and not the file it points to. The number is used for user and
// group alike. A failed ASSERT returns from this helper alone; the calling test is marked as
// failed but goes on.
void setOwner(const fs::path& path, uid_t uid) {
  ASSERT_EQ(::lchown(path.c_str(), uid, uid), 0) << "the test needs root to set an owner";
}

TEST_F(SettingsFileTest, LoadReadsTheFile) {
  write(file(), "7.0503,10.7,100,12.5,956\r\n");
  Settings settings;
  ASSERT_EQ(loadFrom(dir_, settings), "loaded");
  EXPECT_EQ(settings.f, 7.0503);
  EXPECT_EQ(settings.fi, 10.7);
  EXPECT_EQ(settings.fref, 100);
  EXPECT_EQ(settings.att, 12.5f);
  EXPECT_EQ(settings.lptAddr, 956);
}

TEST_F(SettingsFileTest, LoadRefusals) {
  Settings settings;
  EXPECT_EQ(loadFrom(dir_, settings), "File not found");
  fs::create_directory(file());
  EXPECT_EQ(loadFrom(dir_, settings), "Path/File access error");
  // For a load a missing directory is the same as a missing file. A save tells them apart and says
  // "Path not found".
  EXPECT_EQ(loadFrom(dir_ / "missing", settings), "File not found");
}

TEST_F(SettingsFileTest, LoadOfAFileTheUserMayNotRead) {
  write(file(), kDefaultsLine);
  // The file belongs to the user running the tests and gives others no bits, so nobody is refused
  // by the file's own mode.
  fs::permissions(file(), fs::perms::owner_write);
  // mkdtemp creates the directory with mode 0700. Left so, nobody would be stopped at the
  // directory and the file's mode would not be tested.
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  EXPECT_EQ(inChild([&] {
              becomeNobody();
              Settings settings;
              return loadFrom(dir_, settings);
            }),
            "Path/File access error");
}

TEST_F(SettingsFileTest, LoadWithNoFileDescriptorLeft) {
  write(file(), kDefaultsLine);
  EXPECT_EQ(inChild([&] {
              // The sanitizers check an error's type when it is first caught,
              // with descriptors of their own: have that done while some are
              // left.
              Settings settings;
              loadFrom(dir_ / "missing", settings);
              // open returns the lowest free descriptor number, which is closed again just to
              // learn it. With the limit set to that number the next open must fail: if it was 3,
              // only 0 to 2 are allowed, and those are taken.
              const int lowestFree = ::open("/dev/null", O_RDONLY);
              ::close(lowestFree);
              const rlimit limit{static_cast<rlim_t>(lowestFree), static_cast<rlim_t>(lowestFree)};
              if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("no limit");
              return loadFrom(dir_, settings);
            }),
            "Too many files");
}

TEST_F(SettingsFileTest, SaveWithNoFileDescriptorLeftKeepsTheOldFile) {
  write(file(), kDefaultsLine);
  EXPECT_EQ(inChild([&] {
              // As for the load: the sanitizers' first look at an error's
              // type needs descriptors of their own, so it happens first.
              saveIn(dir_ / "missing", kDefaults);
              const int lowestFree = ::open("/dev/null", O_RDONLY);
              ::close(lowestFree);
              const rlimit limit{static_cast<rlim_t>(lowestFree), static_cast<rlim_t>(lowestFree)};
              if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("no limit");
              // The new frequency differs from the old one, so a file touched in spite of the
              // error would not compare equal below.
              return saveIn(dir_, Settings{7.0503, 9, 100, 0, 888});
            }),
            "Too many files");
  // With no descriptor to be had the save must fail before it changes anything: old content intact
  // and no second name in the directory.
  EXPECT_EQ(read(file()), kDefaultsLine);
  EXPECT_EQ(entries(), std::set<std::string>{"vextral.dat"});
}

TEST_F(SettingsFileTest, SaveWritesExactlyTheLine) {
  EXPECT_EQ(saveIn(dir_, Settings{10, 9, 100, 0, 888}), "saved");
  EXPECT_EQ(read(file()), kDefaultsLine);

  // The first save created the file and this one meets an existing file, which takes a different
  // way through the owner and mode rules tested below.
  EXPECT_EQ(saveIn(dir_, Settings{7.0503, 9, 100, 0, 888}), "saved");
  EXPECT_EQ(read(file()), "7.0503,9,100,0,888\r\n");
  EXPECT_EQ(entries(), std::set<std::string>{"vextral.dat"});
}

TEST_F(SettingsFileTest, SaveCutsLongerOldContent) {
  // 1000 bytes of old content against a new line of 16: a tail left behind would show at once.
  write(file(), std::string(1000, 'x'));
  ASSERT_EQ(saveIn(dir_, kDefaults), "saved");
  EXPECT_EQ(read(file()), kDefaultsLine);
}

TEST_F(SettingsFileTest, SavedFileLoadsBack) {
  // These values survive the trip through text exactly: 2.0f / 3 is written as .6666667, and those
  // seven digits read back as the same float.
  const Settings saved{7.0503, 10.7, 1e-15, 2.0f / 3, -32768};
  ASSERT_EQ(saveIn(dir_, saved), "saved");
  Settings loaded;
  ASSERT_EQ(loadFrom(dir_, loaded), "loaded");
  EXPECT_EQ(loaded.f, saved.f);
  EXPECT_EQ(loaded.fi, saved.fi);
  EXPECT_EQ(loaded.fref, saved.fref);
  EXPECT_EQ(loaded.att, saved.att);
  EXPECT_EQ(loaded.lptAddr, saved.lptAddr);
}

TEST_F(SettingsFileTest, NewFileGetsTheUsualCreationMode) {
  // The mask belongs to the whole process, so it is put back before the ASSERT below can leave the
  // test. A new file asks for 0666, and 0666 without the bits of 027 is 0640.
  const mode_t previous = ::umask(027);
  const std::string result = saveIn(dir_, kDefaults);
  ::umask(previous);
  ASSERT_EQ(result, "saved");
  EXPECT_EQ(modeOf(file()) & 07777, 0640u);
}

TEST_F(SettingsFileTest, SaveKeepsPermissionBitsAndOwner) {
  // The file is written anew for each mode. 0200 is the odd one: its owner may write but not read
  // it, and a save must neither need nor add the read bit.
  for (const mode_t mode : {0600u, 0640u, 0604u, 0666u, 0200u}) {
    write(file(), kDefaultsLine);
    ASSERT_EQ(::chmod(file().c_str(), mode), 0);
    // With a foreign owner, a save by root that merely put a new file in place would leave it
    // owned by root, and the checks of uid and gid below would catch that.
    setOwner(file(), kNobody);
    ASSERT_EQ(saveIn(dir_, Settings{7, 9, 100, 0, 888}), "saved");
    struct stat status {};
    ASSERT_EQ(::stat(file().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, mode);
    EXPECT_EQ(status.st_uid, kNobody);
    EXPECT_EQ(status.st_gid, kNobody);
    EXPECT_EQ(read(file()), "7,9,100,0,888\r\n");
  }
}

struct LinkCase {
  std::string name;
  // Builds the links inside the directory given, with vextral.dat as the first of them.
  std::function<fs::path(const fs::path& dir)> makeLinks;  // returns the final target
};

std::ostream& operator<<(std::ostream& out, const LinkCase& c) { return out << c.name; }

class SaveThroughLink : public SettingsFileTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(SaveThroughLink, ReplacesTheTargetAndKeepsTheLink) {
  const fs::path target = GetParam().makeLinks(dir_);
  // Taken before the save, so that a link rewritten to some other text is noticed even if it still
  // leads to the same file.
  const fs::path linkText = fs::read_symlink(file());
  ASSERT_EQ(saveIn(dir_, kDefaults), "saved");
  EXPECT_TRUE(fs::is_symlink(file()));
  EXPECT_EQ(fs::read_symlink(file()), linkText);
  EXPECT_EQ(read(target), kDefaultsLine);
  // symlink_status looks at the target's own name, so a target that had itself become a link would
  // fail here.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
}

INSTANTIATE_TEST_SUITE_P(
    Links, SaveThroughLink,
    ::testing::Values(
        LinkCase{"Relative",
                 [](const fs::path& dir) {
                   std::ofstream(dir / "real.dat") << "old";
                   fs::create_symlink("real.dat", dir / "vextral.dat");
                   return dir / "real.dat";
                 }},
        LinkCase{"AbsoluteIntoSubdirectory",
                 [](const fs::path& dir) {
                   fs::create_directory(dir / "sub");
                   std::ofstream(dir / "sub" / "real.dat") << "old";
                   fs::create_symlink(dir / "sub" / "real.dat", dir / "vextral.dat");
                   return dir / "sub" / "real.dat";
                 }},
        LinkCase{"Chain",
                 [](const fs::path& dir) {
                   fs::create_directory(dir / "sub");
                   std::ofstream(dir / "real.dat") << "old";
                   // A relative link counts from the directory it lies in: sub/second leads from
                   // sub up to real.dat, not to a file above the test's directory.
                   fs::create_symlink("../real.dat", dir / "sub" / "second");
                   fs::create_symlink("sub/second", dir / "vextral.dat");
                   return dir / "real.dat";
                 }},
        LinkCase{"Dangling",
                 [](const fs::path& dir) {
                   // Nothing named new.dat exists yet. The save must create it there and must not
                   // put a regular file in place of the link.
                   fs::create_symlink("new.dat", dir / "vextral.dat");
                   return dir / "new.dat";
                 }}),
    [](const auto& info) { return info.param.name; });

TEST_F(SettingsFileTest, SaveRefusals) {
  // The link points at itself, so following it has no end; the save must give up with an error
  // instead of hanging.
  fs::create_symlink("loop", dir_ / "loop");
  fs::create_symlink("loop", file());
  EXPECT_EQ(saveIn(dir_, kDefaults), "Path/File access error");
  fs::remove(file());

  fs::create_directory(file());
  EXPECT_EQ(saveIn(dir_, kDefaults), "Path/File access error");
  EXPECT_TRUE(fs::is_directory(file()));

  EXPECT_EQ(saveIn(dir_ / "missing", kDefaults), "Path not found");
  // A refused save must not create the missing directory.
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  std::ofstream(dir_ / "plain") << "x";
  // A regular file stands where the directory should be, which gets the same answer as a missing
  // directory.
  EXPECT_EQ(saveIn(dir_ / "plain", kDefaults), "Path not found");
}

TEST_F(SettingsFileTest, FullDiskLeavesTheOldFileWhole) {
  write(file(), kDefaultsLine);
  // A file-size limit below the line's length: the first write is cut short,
  // the next one is refused (and the limit's signal must not end the program).
  EXPECT_EQ(inChild([&] {
              // The new line is 20 bytes long, so the limit lets the first 5 through and stops the
              // rest.
              const rlimit limit{5, 5};
              if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
              return saveIn(dir_, Settings{7.0503, 9, 100, 0, 888});
            }),
            "Disk full");
  EXPECT_EQ(read(file()), kDefaultsLine);
  // The cut-off new copy must be removed again, not left beside the old file.
  EXPECT_EQ(entries(), std::set<std::string>{"vextral.dat"});
}

TEST_F(SettingsFileTest, SaveRestoresTheFileSizeSignal) {
  ASSERT_EQ(saveIn(dir_, kDefaults), "saved");
  struct sigaction current {};
  // A null new action makes sigaction report the current handling without changing it. If SIGXFSZ
  // stayed ignored after a save, programs started later would inherit that.
  ASSERT_EQ(::sigaction(SIGXFSZ, nullptr, &current), 0);
  EXPECT_EQ(current.sa_handler, SIG_DFL);
}

TEST_F(SettingsFileTest, ExecutableInUseIsRefusedWithPermissionDenied) {
  // Linux refuses to open a program file for writing while it runs, even for root, so a running
  // copy of sleep provides a file whose mode allows writing and which still cannot be written.
  fs::copy_file("/bin/sleep", file());
  fs::permissions(file(), fs::perms::owner_all);
  const std::string original = read(file());
  // The pipe's write end closes when the child has started the program.
  int started[2];
  // With O_CLOEXEC a successful exec closes the child's end of the pipe, so end of file tells the
  // parent that the program has been started.
  ASSERT_EQ(::pipe2(started, O_CLOEXEC), 0);
  const pid_t running = ::fork();
  if (running == 0) {
    ::execl(file().c_str(), "vextral.dat", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(started[1]);
  char ignored;
  // Waits for that end of file, with no byte expected. The parent had to close its own write end
  // first, or this read would not return.
  ASSERT_EQ(::read(started[0], &ignored, 1), 0);
  ::close(started[0]);

  EXPECT_EQ(saveIn(dir_, kDefaults), "Permission denied");
  ::kill(running, SIGKILL);
  int status = 0;
  ::waitpid(running, &status, 0);
  // If exec had failed, the child would have closed the pipe as well, but it would have left with
  // status 127 and not by the signal.
  EXPECT_TRUE(WIFSIGNALED(status)) << "the program did not run";
  EXPECT_EQ(read(file()), original);
}

// Saves as nobody into a directory and file set up by root.
struct UnprivilegedCase {
  std::string name;
  // Applied after the old file has been put in place. Others' bits are the ones that count,
  // because the directory belongs to root.
  mode_t directoryMode;
  std::optional<mode_t> fileMode;  // nothing: no old file
  std::string result;              // the save's message, or "saved"
};

std::ostream& operator<<(std::ostream& out, const UnprivilegedCase& c) { return out << c.name; }

class UnprivilegedSave : public SettingsFileTest,
                         public ::testing::WithParamInterface<UnprivilegedCase> {};

TEST_P(UnprivilegedSave, RefusesOrWritesLikeAnOverwrite) {
  const UnprivilegedCase& c = GetParam();
  // A valid line different from the defaults, so that old and new content cannot be confused.
  const std::string oldLine = "1,2,3,4,5\r\n";
  if (c.fileMode) {
    write(file(), oldLine);
    ASSERT_EQ(::chmod(file().c_str(), *c.fileMode), 0);
  }
  ASSERT_EQ(::chmod(dir_.c_str(), c.directoryMode), 0);

  EXPECT_EQ(inChild([&] {
              becomeNobody();
              return saveIn(dir_, kDefaults);
            }),
            c.result);

  // Opens the directory to its owner again before looking at what the child left.
  ASSERT_EQ(::chmod(dir_.c_str(), 0700), 0);
  const bool saved = c.result == "saved";
  if (c.fileMode) {
    EXPECT_EQ(read(file()), saved ? kDefaultsLine : oldLine);
    struct stat status {};
    ASSERT_EQ(::stat(file().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, *c.fileMode);
    // Nobody could put a file of its own in place of root's where the directory allows it, and the
    // file would change hands. The uid shows that this did not happen.
    EXPECT_EQ(status.st_uid, 0u) << "the owner must be kept";
  } else {
    EXPECT_EQ(fs::exists(file()), saved);
  }
  // One name if the settings file exists, otherwise none.
  EXPECT_EQ(entries().size(), fs::exists(file()) ? 1u : 0u) << "a temporary file was left";
}

// The file's own mode decides, not what the directory would allow. ReadOnlyFile sits in a
// directory where nobody could rename a new file over it, and is refused all the same. In the last
// case a rename would work too, but the new file would be nobody's, so the 0646 file is
// overwritten and stays root's.
INSTANTIATE_TEST_SUITE_P(
    AsNobody, UnprivilegedSave,
    ::testing::Values(
        UnprivilegedCase{"ReadOnlyFile", 0777, 0444, "Path/File access error"},
        UnprivilegedCase{"NoAccessToTheDirectory", 0700, 0666, "Path/File access error"},
        UnprivilegedCase{"NewFileInReadOnlyDirectory", 0555, std::nullopt,
                         "Path/File access error"},
        UnprivilegedCase{"NewFileInWritableDirectory", 0777, std::nullopt, "saved"},
        // The file may be written though no new entry or rename is allowed
        // beside it, or the replacement could not keep its owner: it is
        // overwritten in place, as it always could be.
        UnprivilegedCase{"WritableFileInReadOnlyDirectory", 0555, 0666, "saved"},
        UnprivilegedCase{"WritableFileInStickyDirectory", 01777, 0666, "saved"},
        UnprivilegedCase{"WritableFileOfAnotherOwner", 0777, 0646, "saved"}),
    [](const auto& info) { return info.param.name; });

// -------------------------------------------------- names that are no file

struct NotRegularCase {
  std::string name;
  // Creates the odd object under the settings file's name.
  std::function<void(const fs::path& file)> make;
  mode_t type;  // what the name still is afterwards
};

std::ostream& operator<<(std::ostream& out, const NotRegularCase& c) { return out << c.name; }

class NotRegularFile : public SettingsFileTest, public ::testing::WithParamInterface<NotRegularCase> {
 protected:
  void SetUp() override {
    // The base must come first: it creates the directory from which file() is built.
    SettingsFileTest::SetUp();
    GetParam().make(file());
  }
  void expectUnchanged() {
    struct stat status {};
    // stat follows a link, so for the links to devices the type compared is that of the device,
    // S_IFCHR.
    ASSERT_EQ(::stat(file().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & S_IFMT, GetParam().type);
    EXPECT_EQ(entries(), std::set<std::string>{"vextral.dat"}) << "a temporary file was left";
  }
};

// Each in a child, whose alarm ends a load or save that waits on the name.
TEST_P(NotRegularFile, LoadRefusesAtOnce) {
  // Opening a pipe for reading waits until someone opens it for writing, and /dev/zero has no end.
  // The type has to be checked before the program reads, or the child would hang.
  EXPECT_EQ(inChild([&] {
              Settings settings;
              return loadFrom(dir_, settings);
            }),
            "Path/File access error");
  expectUnchanged();
}

TEST_P(NotRegularFile, SaveRefusesAtOnceAndWritesNothing) {
  // Writing to /dev/null would seem to succeed while the settings were lost, so it has to be
  // refused as well.
  EXPECT_EQ(inChild([&] { return saveIn(dir_, kDefaults); }), "Path/File access error");
  expectUnchanged();
}

void makeSocket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path is a short fixed array. The strict comparison leaves room for the final NUL that
  // strcpy writes.
  ASSERT_LT(path.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  // bind creates the name in the file system, and the name stays there when the descriptor is
  // closed.
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // Listening, so that a program that connected would not be refused.
  EXPECT_EQ(::listen(fd, 1), 0);
  ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NotRegularFile,
    ::testing::Values(
        NotRegularCase{"Pipe", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0666), 0); }, S_IFIFO},
        NotRegularCase{"Socket", makeSocket, S_IFSOCK},
        NotRegularCase{"LinkToDevZero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }, S_IFCHR},
        NotRegularCase{"LinkToDevNull", [](const fs::path& f) { fs::create_symlink("/dev/null", f); }, S_IFCHR},
        NotRegularCase{"LinkToATerminal", [](const fs::path& f) { fs::create_symlink("/dev/tty", f); }, S_IFCHR},
        NotRegularCase{"Directory", [](const fs::path& f) { fs::create_directory(f); }, S_IFDIR}),
    [](const auto& info) { return info.param.name; });

// ------------------------------------------------------ the read is bounded

TEST_F(SettingsFileTest, LoadReadsNoMoreThanTheLimit) {
  // Fields that begin only past the limit are not there for the reader; a
  // line before it loads whatever follows.
  write(file(), std::string(kSettingsReadLimit, ' ') + kDefaultsLine);
  Settings settings;
  // The first kSettingsReadLimit bytes are all spaces, so the reader sees no field at all, just as
  // with a file of spaces.
  EXPECT_EQ(loadFrom(dir_, settings), "Input past end of file");

  // The five fields are complete long before the limit, so the long run of digits behind them does
  // not matter.
  write(file(), "7,9,100,0,888\r\n" + std::string(3 * kSettingsReadLimit, '5'));
  ASSERT_EQ(loadFrom(dir_, settings), "loaded");
  EXPECT_EQ(settings.f, 7);
  EXPECT_EQ(settings.lptAddr, 888);
}

TEST(ReadSettingsFieldsLimit, EndsTheDataAtTheLimit) {
  Settings settings{-1, -1, -1, -1, -1};
  // "1,2,3,4," takes 8 bytes and the spaces take the limit less 10, which leaves 2 bytes before
  // the limit. Of 56789 the reader gets 56 and takes it as a whole field.
  const std::string cut = "1,2,3,4," + std::string(kSettingsReadLimit - 10, ' ') + "56789";
  ASSERT_NO_THROW(readSettingsFields(cut, settings));
  EXPECT_EQ(settings.lptAddr, 56) << "the fifth field is cut where the limit falls";
  EXPECT_THROW(readSettingsFields(std::string(kSettingsReadLimit, ' ') + kDefaultsLine, settings), ProgramError);
}

// -------------------------------------------------------- planted links

// vextral.dat as a link in a directory of dirMode owned by dirOwner, the link
// owned by linkOwner, pointing at a file of root's outside that directory.
struct PlantedLinkCase {
  std::string name;
  mode_t dirMode;
  uid_t dirOwner;
  uid_t linkOwner;
  // Whether root, who runs the load and the save, may go through the link.
  bool followed;
};

std::ostream& operator<<(std::ostream& out, const PlantedLinkCase& c) { return out << c.name; }

class PlantedLink : public SettingsFileTest, public ::testing::WithParamInterface<PlantedLinkCase> {
 protected:
  void SetUp() override {
    SettingsFileTest::SetUp();
    ASSERT_EQ(::geteuid(), 0u) << "the test plants links of another user, which needs root";
    const PlantedLinkCase& c = GetParam();
    shared_ = dir_ / "shared";
    fs::create_directory(shared_);
    // The owner is set for the directory and the link separately, because the rule compares the
    // two with each other and with the user following the link.
    ASSERT_EQ(::chown(shared_.c_str(), c.dirOwner, c.dirOwner), 0);
    ASSERT_EQ(::chmod(shared_.c_str(), c.dirMode), 0);
    target_ = dir_ / "roots-file";
    write(target_, kTargetBytes);
    // Nobody could not write this file directly. Only a save by root led through the planted link
    // would change it.
    ASSERT_EQ(::chmod(target_.c_str(), 0600), 0);
    fs::create_symlink(target_, shared_ / "vextral.dat");
    setOwner(shared_ / "vextral.dat", c.linkOwner);
  }

  static constexpr const char* kTargetBytes = "root's own file, not settings\n";
  fs::path shared_;
  fs::path target_;
};

TEST_P(PlantedLink, SaveFollowsOnlyWhereTheKernelRuleWould) {
  // The inode number and the time of change are kept to catch both ways of touching the target: a
  // new file renamed over it has another inode, and a rewrite in place moves the time.
  const struct stat before = statOf(target_);
  const std::string result = saveIn(shared_, Settings{7, 9, 100, 0, 888});
  // Followed or refused, the link itself must still be there.
  EXPECT_TRUE(fs::is_symlink(shared_ / "vextral.dat"));
  if (GetParam().followed) {
    EXPECT_EQ(result, "saved");
    EXPECT_EQ(read(target_), "7,9,100,0,888\r\n");
  } else {
    EXPECT_EQ(result, std::string(kForeignLinkMessage));
    EXPECT_EQ(read(target_), kTargetBytes);
    const struct stat after = statOf(target_);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the target was replaced";
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  }
}

TEST_P(PlantedLink, LoadFollowsOnlyWhereTheKernelRuleWould) {
  // The target gets a loadable line, so that a load which wrongly followed the link would succeed
  // and show up.
  write(target_, "7,9,100,0,888\r\n");
  Settings settings;
  EXPECT_EQ(loadFrom(shared_, settings),
            GetParam().followed ? "loaded" : std::string(kForeignLinkMessage));
  // A refused load leaves the frequency at the 0 it started with.
  EXPECT_EQ(settings.f, GetParam().followed ? 7 : 0);
}

// The rule applies to a directory that is sticky and writable by others: there a link is followed
// if it belongs to the user following it or to the directory's owner. In the first case the link
// is nobody's while the user and the directory are root's, so it is refused. Mode 0777 lacks the
// sticky bit and 01775 does not let others write, so in both of those the rule does not apply.
INSTANTIATE_TEST_SUITE_P(
    Owners, PlantedLink,
    ::testing::Values(
        PlantedLinkCase{"OtherUsersLinkInStickySharedDirectory", 01777, 0, kNobody, false},
        PlantedLinkCase{"OwnLinkInStickySharedDirectory", 01777, kNobody, 0, true},
        PlantedLinkCase{"LinkOfTheDirectoryOwner", 01777, kNobody, kNobody, true},
        PlantedLinkCase{"OtherUsersLinkInDirectoryWithoutStickyBit", 0777, 0, kNobody, true},
        PlantedLinkCase{"OtherUsersLinkInStickyDirectoryOthersCannotWrite", 01775, 0, kNobody, true}),
    [](const auto& info) { return info.param.name; });

TEST_F(SettingsFileTest, PlantedLinkFurtherDownAChainIsRefused) {
  // Root's own link points into a shared directory, where another user's
  // link points on at root's file.
  const fs::path shared = dir_ / "shared";
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  write(dir_ / "roots-file", "keep\n");
  fs::create_symlink(dir_ / "roots-file", shared / "planted");
  setOwner(shared / "planted", kNobody);
  // The first link is root's own and lies in a private directory, so it passes. The check
  // therefore has to be repeated at every link of the chain, with the directory that link lies in.
  fs::create_symlink(shared / "planted", file());
  EXPECT_EQ(saveIn(dir_, kDefaults), std::string(kForeignLinkMessage));
  EXPECT_EQ(read(dir_ / "roots-file"), "keep\n");
}

// A link of another user's in a sticky shared directory, met as a directory
// on the way to the file: the settings file is root's own link to
// shared/d/target, or the program's directory is reached through shared/d.
struct DirectoryLinkCase {
  std::string name;
  uid_t linkOwner;       // of shared/d
  bool throughFileLink;  // vextral.dat -> shared/d/target; else the directory is shared/d
  bool followed;
};

std::ostream& operator<<(std::ostream& out, const DirectoryLinkCase& c) { return out << c.name; }

class LinkOnThePath : public SettingsFileTest, public ::testing::WithParamInterface<DirectoryLinkCase> {
 protected:
  void SetUp() override {
    SettingsFileTest::SetUp();
    ASSERT_EQ(::geteuid(), 0u) << "the test plants links of another user, which needs root";
    const DirectoryLinkCase& c = GetParam();
    const fs::path shared = dir_ / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    // Where the other user's link leads: a directory of root's.
    fs::create_directory(dir_ / "roots");
    // The name at the end depends on the route: a link names "target" itself, whereas the program
    // adds vextral.dat to its directory.
    target_ = dir_ / "roots" / (c.throughFileLink ? "target" : "vextral.dat");
    write(target_, kTargetBytes);
    fs::create_symlink(dir_ / "roots", shared / "d");
    setOwner(shared / "d", c.linkOwner);
    // In the first route the suspicious link is hidden in the middle of a link's text; in the
    // second it is the last part of the directory handed to SettingsFile. Looking at vextral.dat
    // alone would miss both.
    if (c.throughFileLink) {
      programDir_ = dir_;
      fs::create_symlink(shared / "d" / "target", file());
    } else {
      programDir_ = shared / "d";
    }
  }

  // A frequency of 7 differs from both the 0 of untouched settings and the 10 of the defaults
  // saved later, so each outcome can be told apart.
  static constexpr const char* kTargetBytes = "7,9,100,0,888\r\n";
  fs::path target_;
  fs::path programDir_;
};

TEST_P(LinkOnThePath, IsFollowedOnlyWhereTheKernelRuleWould) {
  const bool followed = GetParam().followed;
  const std::string refused(kForeignLinkMessage);
  Settings settings;
  EXPECT_EQ(loadFrom(programDir_, settings), followed ? "loaded" : refused);
  EXPECT_EQ(settings.f, followed ? 7 : 0);
  // The load comes first because a followed save replaces the 7 that it looks for.
  EXPECT_EQ(saveIn(programDir_, kDefaults), followed ? "saved" : refused);
  EXPECT_EQ(read(target_), followed ? kDefaultsLine : kTargetBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Owners, LinkOnThePath,
    ::testing::Values(DirectoryLinkCase{"OtherUsersDirectoryLinkBehindOwnLink", kNobody, true, false},
                      DirectoryLinkCase{"OtherUsersDirectoryLinkAsTheDirectory", kNobody, false, false},
                      DirectoryLinkCase{"OwnDirectoryLinkBehindOwnLink", 0, true, true},
                      DirectoryLinkCase{"OwnDirectoryLinkAsTheDirectory", 0, false, true}),
    [](const auto& info) { return info.param.name; });

TEST_F(SettingsFileTest, LinksWithDotsAndRelativeTargetsLeadWhereTheKernelWould) {
  // The directories must exist, because a path such as a/.. is walked step by step and fails if a
  // is missing.
  fs::create_directories(dir_ / "a" / "b");
  write(dir_ / "real.dat", kDefaultsLine);
  // Up from the root stays at the root, as for the kernel.
  fs::create_symlink("../b/../../../../../../../../../../../../../../.." / fs::path(dir_).relative_path() / "real.dat",
                     dir_ / "a" / "b" / "up");
  // From here the way goes through a/b/up, whose text climbs far above the root and comes down
  // again by the full path of the test's directory to real.dat.
  fs::create_symlink("./a/./b/up", file());
  Settings settings;
  // The program's directory is itself given in a roundabout form; a/../. is the test's directory.
  ASSERT_EQ(loadFrom(dir_ / "a" / ".." / ".", settings), "loaded");
  EXPECT_EQ(settings.f, 10);
  // A save has to walk the same way as the load and write real.dat, leaving vextral.dat a link.
  EXPECT_EQ(saveIn(dir_ / "a" / "..", Settings{7, 9, 100, 0, 888}), "saved");
  EXPECT_EQ(read(dir_ / "real.dat"), "7,9,100,0,888\r\n");
  EXPECT_TRUE(fs::is_symlink(file()));
}

// ------------------------------------------------ another instance saving

// Another instance's save renames a new regular file over the name, which
// may fall between looking at the name and opening it. A thread does that
// as fast as it can while loads and saves run, a bounded number of times.
TEST_F(SettingsFileTest, FileReplacedByAnotherInstanceIsUsedAsItNowIs) {
  write(file(), kDefaultsLine);
  // Atomic because the main thread sets it while the other one reads it.
  std::atomic<bool> stop = false;
  std::thread otherInstance([&] {
    // The new file lies in the same directory, and so on the same file system, where rename swaps
    // the name in one step and the name is at no time missing.
    const fs::path fresh = dir_ / ".other";
    for (int i = 0; i < 200000 && !stop; ++i) {
      write(fresh, kDefaultsLine);
      fs::rename(fresh, file());
    }
  });
  constexpr int kTries = 500;
  // Problems are noted here and not asserted inside the loop: an early return would destroy a
  // thread that had not been joined, which ends the whole program.
  std::string firstProblem;
  for (int i = 0; i < kTries && firstProblem.empty(); ++i) {
    Settings settings;
    if (const std::string loaded = loadFrom(dir_, settings); loaded != "loaded") {
      firstProblem = "load " + std::to_string(i) + ": " + loaded;
    } else if (const std::string saved = saveIn(dir_, kDefaults); saved != "saved") {
      firstProblem = "save " + std::to_string(i) + ": " + saved;
    }
  }
  stop = true;
  otherInstance.join();
  EXPECT_EQ(firstProblem, "");
  // Both sides write the same line, so the content is known whichever of them wrote last.
  EXPECT_EQ(read(file()), kDefaultsLine);
}

// ------------------------------------------------------ in-place rewrites

// Where nobody may write the file but not the directory, the new line is
// written over the old one in place; under a file-size limit that write
// fails, and the old bytes must come back whole.
struct InPlaceCase {
  std::string name;
  std::string oldBytes;
  // In bytes. Set as both the soft and the hard limit, so the child cannot raise it again.
  rlim_t fileSizeLimit;  // RLIM_INFINITY: none
  std::string result;
};

std::ostream& operator<<(std::ostream& out, const InPlaceCase& c) { return out << c.name; }

class InPlaceRewrite : public SettingsFileTest, public ::testing::WithParamInterface<InPlaceCase> {};

TEST_P(InPlaceRewrite, NeverLeavesTheFileEmptyOrMixed) {
  const InPlaceCase& c = GetParam();
  write(file(), c.oldBytes);
  ASSERT_EQ(::chmod(file().c_str(), 0666), 0);
  // The file is open to everyone while the directory takes no new names, so nobody has no way but
  // to write over the old bytes.
  ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
  const Settings saved{7.0503, 9, 100, 0, 888};
  EXPECT_EQ(inChild([&] {
              becomeNobody();
              const rlimit limit{c.fileSizeLimit, c.fileSizeLimit};
              if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
              return saveIn(dir_, saved);
            }),
            c.result);
  // Either the new line whole or the old bytes whole; a mixture fails against both.
  EXPECT_EQ(read(file()), c.result == "saved" ? settingsLine(saved) : c.oldBytes);
  EXPECT_EQ(entries(), std::set<std::string>{"vextral.dat"});
}

// The old line has 16 bytes and the new one 20. With a limit of 5 the first bytes are overwritten
// before the write stops. With 18 the write gets past the old end, so the file must also be cut
// back to 16. Only bytes below the limit can have changed, so putting them back is possible under
// the same limit.
INSTANTIATE_TEST_SUITE_P(
    AsNobody, InPlaceRewrite,
    ::testing::Values(
        InPlaceCase{"LimitBelowTheOldSize", kDefaultsLine, 5, "Disk full"},
        InPlaceCase{"LimitBetweenTheOldAndTheNewSize", kDefaultsLine, 18, "Disk full"},
        InPlaceCase{"LimitBelowALongerOldFile", std::string(100, '9'), 5, "Disk full"},
        InPlaceCase{"ShorterOldFile", "1,2,3,4,5\r\n", RLIM_INFINITY, "saved"},
        InPlaceCase{"LongerOldFileIsCut", std::string(1000, '9'), RLIM_INFINITY, "saved"}),
    [](const auto& info) { return info.param.name; });

// Two instances rewriting the file in place at once (as nobody, in a
// directory that refuses new files) leave it as one of them wrote it, never
// one line over the other's longer one. Each round starts both together.
TEST_F(SettingsFileTest, InPlaceRewritesTakeTurns) {
  const Settings shorter{1, 9, 100, 0, 888};
  // This line has 30 bytes and the other one 15. If the short one were written over the long one
  // without a cut, half of the long one would remain behind it.
  const Settings longer{1.23456789012345, 9, 100, 0, 888};
  write(file(), settingsLine(shorter));
  ASSERT_EQ(::chmod(file().c_str(), 0666), 0);
  ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
  EXPECT_EQ(inChild([&] {
              becomeNobody();
              constexpr int kRounds = 100;
              for (int round = 0; round < kRounds; ++round) {
                // Made afresh for each round, so both threads have to arrive again before either
                // of them saves.
                std::atomic<int> ready = 0;
                std::string results[2];
                const auto save = [&](int which, const Settings& settings) {
                  ++ready;
                  // Spinning instead of sleeping lets the two saves begin as close together as
                  // possible.
                  while (ready < 2) {
                  }
                  results[which] = saveIn(dir_, settings);
                };
                // The thread copies the function and the settings, but the function refers to
                // ready and results, which live until the end of the round; both joins come before
                // that. Each thread writes its own element of results.
                std::thread first(save, 0, shorter);
                std::thread second(save, 1, longer);
                first.join();
                second.join();
                if (results[0] != "saved" || results[1] != "saved") return results[0] + " / " + results[1];
                const std::string now = read(file());
                // Which save came last is open, so either line is right.
                if (now != settingsLine(shorter) && now != settingsLine(longer)) {
                  return "round " + std::to_string(round) + " left \"" + now + '"';
                }
              }
              return std::string();
            }),
            "");
}

// Where the file system has no room or no inode left for the temporary
// file, the line is written over the old one in place. A small file system
// of its own, in a mount namespace of the child's, so that nothing of it
// outlives the test.
struct NoRoomCase {
  std::string name;
  std::string options;  // of the tmpfs
  // With false the fillers stay empty and use up inodes alone.
  bool fillBlocks;      // fill the data blocks up too, not only the inodes
};

std::ostream& operator<<(std::ostream& out, const NoRoomCase& c) { return out << c.name; }

class NoRoomForANewFile : public SettingsFileTest, public ::testing::WithParamInterface<NoRoomCase> {};

TEST_P(NoRoomForANewFile, RewritesInPlace) {
  const NoRoomCase& c = GetParam();
  ASSERT_EQ(::geteuid(), 0u) << "the test mounts a file system, which needs root";
  const fs::path mountPoint = dir_ / "small";
  fs::create_directory(mountPoint);
  const Settings saved{7.0503, 9, 100, 0, 888};
  // The return type is spelled out because the body returns both string literals and std::string.
  EXPECT_EQ(inChild([&]() -> std::string {
              // Making the mounts private comes before the new mount, because in a shared tree
              // that mount could spread out of the child's namespace in spite of unshare.
              if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                  ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, c.options.c_str()) != 0) {
                return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
              }
              // Written while there is still room, so it has its inode and block. At 42 bytes it
              // is longer than the new line of 20, so the rewrite needs no further block and must
              // cut the rest off.
              write(mountPoint / "vextral.dat", std::string(40, ' ') + "\r\n");
              // Every inode (and with fillBlocks every block) taken.
              for (int i = 0;; ++i) {
                const int fd = ::open((mountPoint / ("filler" + std::to_string(i))).c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL, 0600);
                // A refused create ends the filling. With fillBlocks the first filler takes the
                // free blocks and the later ones remain empty, until the inodes run out too.
                if (fd < 0) break;
                const std::string block(4096, 'x');
                while (c.fillBlocks && ::write(fd, block.data(), block.size()) > 0) {
                }
                ::close(fd);
                // A guard for a file system whose limits did not take effect; without it the loop
                // would not end.
                if (i > 1000) return "the file system never filled up";
              }
              const std::string result = saveIn(mountPoint, saved);
              if (result != "saved") return result;
              const std::string now = read(mountPoint / "vextral.dat");
              // An empty string means success, so whatever went wrong in the child appears in the
              // parent's failure message.
              return now == settingsLine(saved) ? "" : "the file holds \"" + now + '"';
            }),
            "");
}

// The limits are small, so filling takes a moment: 8 inodes, of which the root directory and the
// settings file already use two, or 64 KiB, which is 16 writes of 4096 bytes at most.
INSTANTIATE_TEST_SUITE_P(
    Tmpfs, NoRoomForANewFile,
    ::testing::Values(NoRoomCase{"NoInodeLeft", "size=1m,nr_inodes=8", false},
                      NoRoomCase{"NoBlockLeft", "size=64k,nr_inodes=64", true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vextral
