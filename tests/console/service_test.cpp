// The service's saves in the program's wait, on a clock the test moves: when
// the wait is told to wake, what is written then, and what the log says.

#include "console/service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>

#include "common/settings.h"
#include "support/read_text.h"
#include "support/temp_dir.h"

namespace vextral {
namespace {

using std::chrono::seconds;

// The fixture joins a service, a movable clock, a temporary directory and a log kept in memory, so
// that a test can follow one change from the settings to the file.
class ServiceTest : public ::testing::Test {
 protected:
  // keep() is called once, here. The tests later assign to settings directly and the service
  // notices at its next wait, so it watches this very object.
  ServiceTest() {
    settings.f = 10;
    settings.fi = 9;
    settings.fref = 100;
    settings.lptAddr = 888;
    service.keep(settings);
    service.onReady([this] { ++readyCalls; });
  }

  // One wait of the program at the clock's time: the sleep it would allow
  // in milliseconds (-1: for ever), after which the service handles the wake.
  int waitOnce() {
    // Nothing sleeps: the timeout is read and the wake handled at the same clock time, so a save
    // that is due gives 0 and is written before this returns.
    WaitSet wait;
    service.prepareWait(wait);
    const int timeout = wait.timeoutMs(now);
    service.handleWake(wait);
    return timeout;
  }
  void at(int second) { now = start + seconds(second); }
  std::string file() const { return test::readText(dir.file("vextral.dat")); }
  bool fileExists() const { return std::filesystem::exists(dir.file("vextral.dat")); }

  test::TempDir dir;
  std::ostringstream log;
  const SaveSchedule::Clock::time_point start{std::chrono::hours(1)};
  SaveSchedule::Clock::time_point now = start;
  // Members are built in the order they are declared, so log, dir and now must stay above service,
  // whose constructor receives them.
  Service service{log, dir.path(), [this] { return now; }};
  Settings settings;
  int readyCalls = 0;
};

TEST_F(ServiceTest, ReadyAtTheFirstWaitOnlyAndNothingWrittenWhileNothingChanges) {
  EXPECT_EQ(waitOnce(), -1);
  at(3600);
  EXPECT_EQ(waitOnce(), -1);
  EXPECT_EQ(readyCalls, 1);
  EXPECT_FALSE(fileExists());
  EXPECT_EQ(log.str(), "");
}

TEST_F(ServiceTest, ChangesThatKeepComingAreWrittenOnceAMinute) {
  waitOnce();
  at(10);
  settings.f = 7.05;
  // The change at 10 s waits for the end of the first minute: 60 - 10 leaves 50 s.
  EXPECT_EQ(waitOnce(), 50'000) << "the first minute is not over";
  EXPECT_FALSE(fileExists());
  at(60);
  EXPECT_EQ(waitOnce(), 0);
  EXPECT_EQ(file(), "7.05,9,100,0,888\r\n");
  at(61);
  settings.f = 7.06;
  EXPECT_EQ(waitOnce(), 59'000);
  EXPECT_EQ(file(), "7.05,9,100,0,888\r\n");
  at(121);
  // The save at 60 s put the next one at 120 s, which has passed, so the timeout is 0 and not
  // negative.
  EXPECT_EQ(waitOnce(), 0) << "due since 120 s";
  EXPECT_EQ(file(), "7.06,9,100,0,888\r\n");
  EXPECT_EQ(waitOnce(), -1) << "nothing is left to save";
  const std::string path = dir.file("vextral.dat");
  EXPECT_EQ(log.str(), "settings saved to " + path + ": 7.05,9,100,0,888\n" + "settings saved to " + path +
                           ": 7.06,9,100,0,888\n");
}

TEST_F(ServiceTest, AChangeTakenBackBeforeItsSaveIsNotWritten) {
  waitOnce();
  at(100);
  settings.f = 7.05;
  waitOnce();
  EXPECT_TRUE(fileExists()) << "due at once after a quiet minute";
  at(110);
  settings.f = 3.5;
  // The save at 100 s makes the next one due at 160 s, 50 s from now.
  EXPECT_EQ(waitOnce(), 50'000);
  at(120);
  settings.f = 7.05;
  EXPECT_EQ(waitOnce(), -1) << "back to what the file holds";
}

TEST_F(ServiceTest, ACheckpointWritesAtOnceAndStartsTheMinuteAgain) {
  waitOnce();
  at(100);
  service.checkpoint();
  EXPECT_EQ(file(), "10,9,100,0,888\r\n") << "a checkpoint saves even what did not change";
  at(130);
  settings.f = 7.05;
  // The checkpoint at 100 s moved the next save to 160 s, 30 s from now.
  EXPECT_EQ(waitOnce(), 30'000);
}

TEST_F(ServiceTest, TheStopSavesAndSaysSo) {
  waitOnce();
  settings.f = 7.05;
  // The stop does not wait for the schedule: the first minute is not over, yet the change is
  // written.
  EXPECT_EQ(service.stop(SIGTERM), 0);
  EXPECT_EQ(file(), "7.05,9,100,0,888\r\n");
  EXPECT_EQ(log.str(), "stopping on SIGTERM\nsettings saved to " + dir.file("vextral.dat") + ": 7.05,9,100,0,888\n");
}

// A directory where the file should be: every save fails.
TEST_F(ServiceTest, AFailedSaveIsLoggedTriedAgainAMinuteLaterAndFailsTheStop) {
  std::filesystem::create_directory(dir.file("vextral.dat"));
  waitOnce();
  at(100);
  settings.f = 7.05;
  EXPECT_EQ(waitOnce(), 0);
  // The failed try at 100 s counts as the start of a new minute. Were the save still due, each
  // wait would return at once and the program would spin.
  EXPECT_EQ(waitOnce(), 60'000) << "a failed save must not keep the wait from sleeping";
  EXPECT_EQ(service.stop(SIGINT), 1);
  const std::string text = log.str();
  EXPECT_EQ(text.rfind("settings not saved to " + dir.file("vextral.dat") + ": ", 0), 0u) << text;
  EXPECT_NE(text.find("\nstopping on SIGINT\nsettings not saved to "), std::string::npos) << text;
}

}  // namespace
}  // namespace vextral
