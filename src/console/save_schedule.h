#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace vextral {

// When a service that is not stopped saves its settings: while changes keep
// coming, at most once an interval after the last save (so a power cut loses
// at most an interval, and a flash card sees at most a day's worth of
// intervals of writes); never while nothing has changed since the last save.
// A change after a quiet interval is saved at once. The start counts as a
// save: the file then holds what was loaded, or nothing that was asked for.
class SaveSchedule {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kInterval = std::chrono::minutes(1);

  explicit SaveSchedule(std::function<Clock::time_point()> now, Clock::duration interval = kInterval);

  // Whether the settings now differ from what was last saved; a difference
  // that goes away again (tuned away and back) needs no save.
  void observe(bool unsaved);
  // A save has just been made, on schedule or not (a checkpoint).
  void saved();

  // When the next save is due; nothing while nothing waits to be saved.
  std::optional<Clock::time_point> due() const;
  // True once the due time has come.
  bool isDue() const;

 private:
  std::function<Clock::time_point()> now_;
  Clock::duration interval_;
  Clock::time_point lastSave_;
  std::optional<Clock::time_point> unsavedSince_;
};

}  // namespace vextral
