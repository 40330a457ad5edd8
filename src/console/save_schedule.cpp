/*
 * Works out when a save is due from the time of the last save and the time an unsaved change was
 * first observed.
 */
#include "console/save_schedule.h"

#include <algorithm>
#include <utility>

namespace vextral {

SaveSchedule::SaveSchedule(std::function<Clock::time_point()> now, Clock::duration interval)
    : now_(std::move(now)), interval_(interval), lastSave_(now_()) {}

void SaveSchedule::observe(bool unsaved) {
  if (!unsaved) {
    unsavedSince_.reset();
  } else if (!unsavedSince_) {
    unsavedSince_ = now_();
  }
}

void SaveSchedule::saved() {
  lastSave_ = now_();
  unsavedSince_.reset();
}

std::optional<SaveSchedule::Clock::time_point> SaveSchedule::due() const {
  if (!unsavedSince_) return std::nullopt;
  // With a one-minute interval and a save at 12:00:00, a change seen at 12:00:20 is due at
  // 12:01:00, one seen at 12:05:00 at once.
  return std::max(lastSave_ + interval_, *unsavedSince_);
}

bool SaveSchedule::isDue() const {
  const auto when = due();
  return when && *when <= now_();
}

}  // namespace vextral
