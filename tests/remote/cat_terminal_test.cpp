/*
 * Opens a CatTerminal on a real pseudo-terminal and talks to it through its symlink, as an outside
 * program would. Most tests serve it from a TerminalThread, whose loop runs in the background:
 * they wait on the client count to learn that an open or close was noticed, and stop the loop
 * before they look at the panel. The table of paths calls CatTerminal::open directly to see where
 * a link is made or refused, and the last test checks the default path against the environment.
 */
#include "remote/cat_terminal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "remote/cat_session.h"
#include "support/cat_client.h"
#include "support/recording_rig_panel.h"
#include "support/temp_dir.h"
#include "support/transport_loop.h"

namespace vextral {
namespace {

using namespace std::chrono_literals;
using test::CatClient;
using test::RecordingRigPanel;

// The terminal served by its own poll loop in a thread, the way the program
// serves it. The panel may be touched only before start() and after stop().
class TerminalThread {
 public:
  explicit TerminalThread(const std::filesystem::path& path) : path_(path) {}
  // clients_ is declared last and so destroyed first, while the loop's callback writes to it.
  // Stopping here ends the loop while every member is still alive.
  ~TerminalThread() { stop(); }

  // Declared before the terminal and the loop, and so destroyed after them, since both use it.
  RecordingRigPanel panel;

  // Returns void because ASSERT_TRUE needs it. The sessions and the callback are set before the
  // loop is made, so the loop finds them in place from its first turn.
  void start() {
    CatTerminal::Open opened = CatTerminal::open(path_);
    ASSERT_TRUE(opened.terminal) << opened.error;
    terminal_ = std::move(opened.terminal);
    terminal_->serveSessions(catSessions(panel, RigFrequency::Output, CatModel::Ts480));
    terminal_->setClientsChanged([this] { clients_ = terminal_->clientCount(); });
    loop_ = std::make_unique<test::TransportLoop>(*terminal_, panel, 200);
  }

  // Leaves the terminal open, so a test can still ask it things from its own thread. A second call
  // finds no loop and does nothing.
  void stop() { loop_.reset(); }

  CatTerminal& terminal() { return *terminal_; }
  // The loop works on a reference to the terminal, so it has to go first.
  void close() {
    stop();
    terminal_.reset();
  }

  // Looks every 5 ms, up to 400 times, so it gives up after about 2 seconds. It returns as soon as
  // the count is exactly the one asked for.
  bool waitForClients(std::size_t count) {
    for (int tries = 0; tries < 400 && clients_ != count; ++tries) std::this_thread::sleep_for(5ms);
    return clients_ == count;
  }

 private:
  std::filesystem::path path_;
  std::unique_ptr<CatTerminal> terminal_;
  std::unique_ptr<test::TransportLoop> loop_;
  // Written by the callback in the loop's thread and read in the test's thread, hence atomic.
  std::atomic<std::size_t> clients_ = 0;
};

class CatTerminalTest : public testing::Test {
 protected:
  // Must stay above link_, whose initializer asks it for the path.
  test::TempDir directory_;
  std::filesystem::path link_ = directory_.path() / "cat";
};

TEST_F(CatTerminalTest, LinkLeadsToThePseudoTerminalAndGoesAtTheEnd) {
  TerminalThread serving(link_);
  serving.start();
  ASSERT_TRUE(std::filesystem::is_symlink(link_));
  EXPECT_EQ(std::filesystem::read_symlink(link_).string(), serving.terminal().device());
  EXPECT_TRUE(serving.terminal().device().starts_with("/dev/pts/"));
  // Nothing of the temporary name is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory_.path()), {}), 1);
  serving.close();
  // symlink_status looks at the link itself. A plain exists(link_) would follow it and report a
  // dangling link as gone.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link_)));
}

TEST_F(CatTerminalTest, LinkTakenOverByAnotherRunIsLeftToIt) {
  TerminalThread serving(link_);
  serving.start();
  std::filesystem::remove(link_);
  // The link now leads to another device, so closing must not remove it just because it sits at
  // the path this terminal was given.
  std::filesystem::create_symlink("/dev/pts/999", link_);
  serving.close();
  EXPECT_EQ(std::filesystem::read_symlink(link_), "/dev/pts/999");
}

TEST_F(CatTerminalTest, ProgramSetsTheFrequencyAndReadsInOrder) {
  TerminalThread serving(link_);
  serving.start();
  {
    CatClient client(link_, B4800);
    ASSERT_TRUE(client.isOpen());
    ASSERT_TRUE(serving.waitForClients(1));
    ASSERT_TRUE(client.send("ID;FA00007050000;FA;IF;"));
    // Four commands but three replies: the set has none, and the reads after it already show 7.05
    // MHz.
    EXPECT_EQ(client.receive(3), "ID020;FA00007050000;IF00007050000     +000000000020000000;");
  }
  EXPECT_TRUE(serving.waitForClients(0));
  serving.stop();
  EXPECT_EQ(serving.panel.sets, (std::vector<double>{7.05}));
}

// As "printf 'FA00007050000;' > PATH" does.
TEST_F(CatTerminalTest, ProgramThatWritesAndClosesIsCarriedOut) {
  TerminalThread serving(link_);
  serving.start();
  {
    CatClient client(link_);
    ASSERT_TRUE(client.send("FA00007050000;"));
  }
  // The count is 0 both before the open is noticed and after the close, so the sleep that follows
  // is what gives the loop time to carry out the set before it is stopped.
  ASSERT_TRUE(serving.waitForClients(0));
  std::this_thread::sleep_for(20ms);
  serving.stop();
  EXPECT_EQ(serving.panel.sets, (std::vector<double>{7.05}));
}

TEST_F(CatTerminalTest, AnyBaudRateIsTaken) {
  TerminalThread serving(link_);
  serving.start();
  for (const speed_t baud : {B1200, B4800, B9600, B38400, B57600, B115200}) {
    CatClient client(link_, baud);
    termios modes{};
    ASSERT_EQ(::tcgetattr(client.fd(), &modes), 0);
    // A pseudo-terminal sends at no real rate, but a program that reads its setting back must find
    // the rate it asked for.
    EXPECT_EQ(::cfgetospeed(&modes), baud);
    ASSERT_TRUE(client.send("PS;"));
    EXPECT_EQ(client.receive(1), "PS1;");
  }
}

// What one program leaves behind on the line when it closes, and what the
// next program then gets.
struct LeftOverCase {
  const char* name;
  std::string first;  // sent, its replies never read
  std::string second;
  // receive() has to be told how many replies to wait for: "50000;FA;" brings two, "?;" and the
  // frequency.
  std::size_t replies;
  std::string secondGets;
};

void PrintTo(const LeftOverCase& c, std::ostream* os) { *os << c.name; }

// Takes WithParamInterface because CatTerminalTest already derives from testing::Test, which
// TestWithParam would bring in a second time.
class CatTerminalNextProgram : public CatTerminalTest, public testing::WithParamInterface<LeftOverCase> {};

TEST_P(CatTerminalNextProgram, GetsNothingOfTheLastOne) {
  const LeftOverCase& c = GetParam();
  TerminalThread serving(link_);
  serving.start();
  {
    CatClient first(link_);
    ASSERT_TRUE(serving.waitForClients(1));
    ASSERT_TRUE(first.send(c.first));
    std::this_thread::sleep_for(50ms);  // answered, and never read
  }
  // The second program may open only once the close was noticed. Opened sooner, it could overlap
  // with the first, and the count would never fall to 0 between them.
  ASSERT_TRUE(serving.waitForClients(0));
  CatClient second(link_);
  ASSERT_TRUE(serving.waitForClients(1));
  ASSERT_TRUE(second.send(c.second));
  EXPECT_EQ(second.receive(c.replies), c.secondGets);
  serving.stop();
  EXPECT_TRUE(serving.panel.sets.empty());
}

// Three unread "ID020;" must not come before the second program's "PS1;". In the other case the
// two halves would join to a set of 7.05 MHz, which is why the test also wants the panel
// untouched.
INSTANTIATE_TEST_SUITE_P(
    Cases, CatTerminalNextProgram,
    testing::Values(LeftOverCase{"RepliesLeftUnread", "ID;ID;ID;", "PS;", 1, "PS1;"},
                    LeftOverCase{"HalfCommand", "FA000070", "50000;FA;", 2, "?;FA00007000000;"}),
    [](const testing::TestParamInfo<LeftOverCase>& info) { return std::string(info.param.name); });

TEST_F(CatTerminalTest, LineIsRawAgainForTheNextProgram) {
  TerminalThread serving(link_);
  serving.start();
  {
    // A program that leaves the line as a terminal, echo and all.
    CatClient first(link_);
    termios modes{};
    ASSERT_EQ(::tcgetattr(first.fd(), &modes), 0);
    // ICANON holds input back until a line end, which these commands do not send, and ECHO returns
    // what is written. The modes belong to the device, not to the descriptor, so they outlast this
    // program's close.
    modes.c_lflag |= ICANON | ECHO;
    ASSERT_EQ(::tcsetattr(first.fd(), TCSANOW, &modes), 0);
    ASSERT_TRUE(serving.waitForClients(1));
  }
  ASSERT_TRUE(serving.waitForClients(0));
  // A bare open changes no modes, so the check sees what the terminal restored. O_NOCTTY keeps the
  // device from becoming the test's controlling terminal.
  const int fd = ::open(link_.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  termios modes{};
  ASSERT_EQ(::tcgetattr(fd, &modes), 0);
  EXPECT_EQ(modes.c_lflag & (ICANON | ECHO), 0u);
  ::close(fd);
}

// With the program gone the device stays up: no hang-up wakes the loop.
TEST_F(CatTerminalTest, NothingWakesOnceTheProgramHasClosed) {
  TerminalThread serving(link_);
  serving.start();
  {
    CatClient client(link_);
    ASSERT_TRUE(serving.waitForClients(1));
    ASSERT_TRUE(client.send("ID;"));
    EXPECT_EQ(client.receive(1), "ID020;");
  }
  ASSERT_TRUE(serving.waitForClients(0));
  std::vector<pollfd> fds;
  std::this_thread::sleep_for(20ms);
  serving.stop();
  serving.terminal().pollFds(fds);
  // Linux reports a hang-up on the master side once no program holds the device, and poll()
  // returns it even when no event was asked for. A 0 means that the full 100 ms passed with
  // nothing ready.
  EXPECT_EQ(::poll(fds.data(), fds.size(), 100), 0);
}

TEST_F(CatTerminalTest, ClientsAreCountedAsTheyOpenAndClose) {
  TerminalThread serving(link_);
  serving.start();
  EXPECT_EQ(serving.terminal().clientCount(), 0u);
  // Held by pointer so that each client can be closed at a chosen moment, without nested blocks.
  auto first = std::make_unique<CatClient>(link_);
  EXPECT_TRUE(serving.waitForClients(1));
  auto second = std::make_unique<CatClient>(link_);
  EXPECT_TRUE(serving.waitForClients(2));
  first.reset();
  EXPECT_TRUE(serving.waitForClients(1));
  second.reset();
  EXPECT_TRUE(serving.waitForClients(0));
}

struct RefusalCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table can capture nothing and get both paths
  // as arguments.
  void (*prepare)(const std::filesystem::path& directory, const std::filesystem::path& link);
  const char* why;  // in the error, or nullptr when the link is made
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class CatTerminalPath : public testing::TestWithParam<RefusalCase> {};

TEST_P(CatTerminalPath, MadeOnlyWhereItIsSafe) {
  const RefusalCase& c = GetParam();
  test::TempDir directory;
  const std::filesystem::path link = directory.path() / "cat";
  c.prepare(directory.path(), link);
  CatTerminal::Open opened = CatTerminal::open(link);
  if (c.why == nullptr) {
    ASSERT_TRUE(opened.terminal) << opened.error;
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), opened.terminal->device());
    return;
  }
  EXPECT_FALSE(opened.terminal);
  // The message must begin with the path it is about; the reason may stand anywhere after that.
  EXPECT_EQ(opened.error.find("cannot make " + link.string() + ": "), 0u) << opened.error;
  EXPECT_NE(opened.error.find(c.why), std::string::npos) << opened.error;
}

// What is found at the path decides. Nothing there, or this user's own link into /dev/pts, even a
// dead one, lets the link be made. A regular file or a link to another place is refused, and so is
// a directory that every user can write to, even with the sticky bit set.
INSTANTIATE_TEST_SUITE_P(
    Cases, CatTerminalPath,
    testing::Values(
        RefusalCase{"Fresh", [](const std::filesystem::path&, const std::filesystem::path&) {}, nullptr},
        RefusalCase{"EarlierRunsLink",
                    [](const std::filesystem::path&, const std::filesystem::path& link) {
                      std::filesystem::create_symlink("/dev/pts/999", link);
                    },
                    nullptr},
        RefusalCase{"WorldWritableDirectory",
                    [](const std::filesystem::path& directory, const std::filesystem::path&) {
                      ::chmod(directory.c_str(), 01777);
                    },
                    "is writable by every user"},
        RefusalCase{"RegularFile",
                    [](const std::filesystem::path&, const std::filesystem::path& link) {
                      std::ofstream(link) << "keep me";
                    },
                    "not a link that vextral made"},
        RefusalCase{"LinkElsewhere",
                    [](const std::filesystem::path&, const std::filesystem::path& link) {
                      std::filesystem::create_symlink("/dev/ttyS0", link);
                    },
                    "not a link that vextral made"},
        RefusalCase{"AnotherUsersLink",
                    [](const std::filesystem::path&, const std::filesystem::path& link) {
                      std::filesystem::create_symlink("/dev/pts/999", link);
                      // Under root the link can be given away; otherwise the case
                      // is that of a link this user made and holds no test.
                      if (::geteuid() == 0) {
                        // lchown changes the owner of the link itself; chown would follow it to
                        // its target.
                        ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
                      }
                    },
                    ::geteuid() == 0 ? "not a link that vextral made" : nullptr},
        RefusalCase{"MissingDirectory",
                    [](const std::filesystem::path& directory, const std::filesystem::path&) {
                      // This removes the directory only because it is still empty.
                      std::filesystem::remove(directory);
                    },
                    "No such file or directory"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(CatTerminalDefault, IsInTheRuntimeDirectory) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // Copied, since setenv may invalidate what getenv returned. An unset and an empty variable both
  // give "" here, so the restoring line goes by the pointer instead.
  const std::string kept = saved == nullptr ? "" : saved;
  ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  EXPECT_EQ(defaultCatPath(), "/run/user/1000/vextral-cat");
  ::unsetenv("XDG_RUNTIME_DIR");
  // With no runtime directory there is no default path, and the result is empty.
  EXPECT_EQ(defaultCatPath(), "");
  if (saved != nullptr) ::setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
}

}  // namespace
}  // namespace vextral
