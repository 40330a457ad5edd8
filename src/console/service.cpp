/*
 * Keeps the program's settings on disk during an unattended run. Before each wait Service compares
 * the settings' text with the text last saved and lets the schedule set a wake time; on waking it
 * saves if one is due. ServiceKeys turns caught signals into checkpoints or a stop, which leaves
 * the command loop as a ProgramExit.
 */
#include "console/service.h"

#include <csignal>
#include <utility>

#include "common/program_error.h"
#include "common/settings.h"
#include "common/signals.h"

namespace vextral {

Service::Service(std::ostream& log, std::filesystem::path directory, std::function<Clock::time_point()> now)
    : log_(log), file_(std::filesystem::absolute(directory).lexically_normal()), schedule_(std::move(now)) {}

void Service::checkpoint() {
  if (settings_ != nullptr) save();
}

int Service::stop(int signal) {
  log_.stopping(signal);
  notifier_.stopping();
  if (settings_ == nullptr) return 0;
  return save() ? 0 : 1;
}

void Service::prepareWait(WaitSet& wait) {
  if (settings_ == nullptr) return;
  const std::string line = settingsLine(*settings_);
  if (!savedLine_) {
    savedLine_ = line;
    if (ready_) ready_();
  }
  schedule_.observe(line != *savedLine_);
  if (const auto due = schedule_.due()) wait.wakeBy(*due);
}

void Service::handleWake(const WaitSet&) {
  if (schedule_.isDue()) save();
}

bool Service::save() {
  // A failed save is tried again on schedule, not at once: a full disk must
  // not keep the wait from sleeping.
  schedule_.saved();
  try {
    file_.save(*settings_);
  } catch (const ProgramError& error) {
    log_.saveFailed(fileName(), error.what());
    return false;
  }
  // Changed only after a successful save, so after a failure the next observe() still sees a
  // difference and the retry falls due one interval later.
  savedLine_ = settingsLine(*settings_);
  log_.saved(fileName(), *settings_);
  if (saved_) saved_();
  return true;
}

std::optional<KeyCode> ServiceKeys::poll() {
  takeSignals();
  if (stopSignal_ == 0) return std::nullopt;
  // The status is kept, so a further poll ends the same way without saving again.
  if (!exitStatus_) exitStatus_ = service_.stop(stopSignal_);
  throw ProgramExit{*exitStatus_};
}

bool ServiceKeys::keyWaiting() {
  takeSignals();
  return stopSignal_ != 0;
}

void ServiceKeys::prepareWait(WaitSet& wait) { wait.watch(signals::terminationFd(), POLLIN); }

void ServiceKeys::takeSignals() {
  while (const int signal = signals::takeCaught()) {
    if (signal == SIGHUP) {
      service_.checkpoint();
    } else if (stopSignal_ == 0) {
      // The first stop signal counts; poll() acts on it.
      stopSignal_ = signal;
    }
  }
}

}  // namespace vextral
