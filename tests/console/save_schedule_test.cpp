// When a running service saves: a clock the test moves, no sleeping.

#include "console/save_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace vextral {
namespace {

using Clock = SaveSchedule::Clock;
using std::chrono::seconds;

// Act::change stands for observe(true), Act::revert for observe(false) and Act::save for saved().
// The schedule is told whether there is something unsaved, not what it is.
enum class Act { change, revert, save };

// At a second after the start something happens; then the save is due at
// that second, or not at all.
struct Step {
  int at;
  Act act;
  std::optional<int> due;
};

struct ScheduleCase {
  const char* name;
  std::vector<Step> steps;
};

class SaveScheduleTest : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(SaveScheduleTest, TheSaveIsDueWhenTheStepsSay) {
  // Starting 1000 hours past the clock's epoch shows that due times count from the schedule's
  // construction and not from time zero.
  const Clock::time_point start{std::chrono::hours(1000)};
  Clock::time_point now = start;
  // The schedule reads the time through the captured reference, so assigning to now moves its
  // clock. It is built while now equals start, which begins the first minute: a change at 10 s is
  // due at 60 s.
  SaveSchedule schedule([&now] { return now; });
  for (const Step& step : GetParam().steps) {
    now = start + seconds(step.at);
    switch (step.act) {
      case Act::change: schedule.observe(true); break;
      case Act::revert: schedule.observe(false); break;
      case Act::save: schedule.saved(); break;
    }
    const std::optional<Clock::time_point> expected =
        step.due ? std::optional(start + seconds(*step.due)) : std::nullopt;
    EXPECT_EQ(schedule.due(), expected) << "after the step at " << step.at << " s";
    // A save due at the step's own second already counts as due: with due at 60, the step at 59 s
    // gives false and the step at 60 s gives true.
    EXPECT_EQ(schedule.isDue(), step.due && *step.due <= step.at) << "at " << step.at << " s";
  }
}

// A due time is the last save plus 60 s, or the moment of the change if that is later. After the
// save at 70 s the change at 71 s is due at 130, and after the save at 130 s the one at 131 s is
// due at 190.
INSTANTIATE_TEST_SUITE_P(
    Service, SaveScheduleTest,
    ::testing::Values(
        ScheduleCase{"NothingChangedNothingIsEverDue", {{30, Act::revert, {}}, {86400, Act::revert, {}}}},
        ScheduleCase{"AChangeInTheFirstMinuteWaitsForItsEnd",
                     {{10, Act::change, 60}, {59, Act::change, 60}, {60, Act::change, 60}}},
        ScheduleCase{"AChangeAfterAQuietMinuteIsDueAtOnce", {{300, Act::change, 300}}},
        ScheduleCase{"LaterChangesDoNotPutTheSaveOff",
                     {{10, Act::change, 60}, {50, Act::change, 60}, {60, Act::save, {}}}},
        ScheduleCase{"ChangesThatKeepComingAreSavedOnceAMinute",
                     {{70, Act::change, 70},
                      {70, Act::save, {}},
                      {71, Act::change, 130},
                      {129, Act::change, 130},
                      {130, Act::save, {}},
                      {131, Act::change, 190}}},
        ScheduleCase{"AChangeTakenBackNeedsNoSave",
                     {{10, Act::change, 60}, {20, Act::revert, {}}, {30, Act::change, 60}}},
        ScheduleCase{"ACheckpointStartsTheMinuteAgain",
                     {{100, Act::save, {}}, {130, Act::change, 160}, {140, Act::save, {}}, {150, Act::change, 200}}},
        ScheduleCase{"ASaveWithNothingNewLeavesNothingDue", {{200, Act::save, {}}, {400, Act::revert, {}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A client that tunes every few seconds, all day: each change reaches the
// file within the interval, and the file is written no more often than once
// an interval.
TEST(SaveSchedule, ADayOfSteadyTuningWritesAtMostOnceAMinuteAndLosesAtMostAMinute) {
  constexpr int kDay = 86400;
  constexpr int kTuneEvery = 7;
  Clock::time_point now{};
  SaveSchedule schedule([&now] { return now; });
  int saves = 0;
  int lastSave = 0;
  // -1 means that no change is waiting; the seconds start at 1, so it cannot be mistaken for one
  // of them.
  int oldestUnsaved = -1;
  int shortestGap = kDay;
  int longestLoss = 0;
  for (int second = 1; second <= kDay; ++second) {
    now = Clock::time_point(seconds(second));
    if (second % kTuneEvery == 0) {
      schedule.observe(true);
      if (oldestUnsaved < 0) oldestUnsaved = second;
    }
    if (schedule.isDue()) {
      schedule.saved();
      // The first save has no earlier one to measure from, so it sets no gap.
      if (saves > 0) shortestGap = std::min(shortestGap, second - lastSave);
      longestLoss = std::max(longestLoss, second - oldestUnsaved);
      ++saves;
      lastSave = second;
      oldestUnsaved = -1;
    }
  }
  EXPECT_LE(saves, kDay / 60);
  // 86400 / 60 is 1440, so the two bounds together accept 1439 or 1440 saves.
  EXPECT_GT(saves, kDay / 60 - 2) << "a change every few seconds is saved every minute";
  EXPECT_GE(shortestGap, 60) << "the shortest time between two saves";
  EXPECT_LE(longestLoss, 60) << "the longest a change waited for its save";
}

}  // namespace
}  // namespace vextral
