#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "common/event_wait.h"
#include "console/save_schedule.h"
#include "console/service_log.h"
#include "console/service_notifier.h"
#include "console/settings_file.h"
#include "ui/display.h"
#include "ui/key_source.h"
#include "ui/panel_frame.h"

namespace vextral {

struct Settings;

// The service's side of an unattended run, one more source in the program's
// one wait: it keeps the program's settings on disk (on schedule while they
// change, at each checkpoint, at the stop), tells systemd how the run
// stands, and logs what happens.
class Service final : public EventSource {
 public:
  using Clock = SaveSchedule::Clock;

  Service(std::ostream& log, std::filesystem::path directory, std::function<Clock::time_point()> now = Clock::now);

  ServiceLog& log() { return log_; }
  ServiceNotifier& notifier() { return notifier_; }
  // The settings file's name as the log gives it.
  std::string fileName() const { return file_.path().string(); }

  // The program's settings, to be kept from its first wait on; what they
  // hold then is taken as what the file holds.
  void keep(const Settings& settings) { settings_ = &settings; }
  // Called at the first wait: the program is up and its endpoints are served
  // from then on.
  void onReady(std::function<void()> ready) { ready_ = std::move(ready); }
  // Called after each save that succeeded: what was wrong with the file is
  // over.
  void onSaved(std::function<void()> saved) { saved_ = std::move(saved); }

  // SIGHUP: saves now and goes on.
  void checkpoint();
  // SIGTERM or SIGINT: tells systemd, saves; the exit status, 1 when the
  // settings could not be saved (the log says why), else 0.
  int stop(int signal);

  void prepareWait(WaitSet& wait) override;
  void handleWake(const WaitSet& wait) override;

 private:
  // False when it failed; the log says either way.
  bool save();

  ServiceLog log_;
  ServiceNotifier notifier_;
  SettingsFile file_;
  SaveSchedule schedule_;
  const Settings* settings_ = nullptr;
  // The file's content as last saved (or found); empty before the first wait.
  std::optional<std::string> savedLine_;
  std::function<void()> ready_;
  std::function<void()> saved_;
};

// The display of a service: nothing is drawn; the status line goes to
// systemd as the service's status.
class ServiceDisplay final : public Display {
 public:
  explicit ServiceDisplay(ServiceNotifier& notifier) : notifier_(notifier) {}

  void present(const PanelFrame& frame) override {
    if (frame.portLine) notifier_.status(frame.statusLine());
  }
  bool isRedirected() const override { return true; }

 private:
  ServiceNotifier& notifier_;
};

// The keys of a service: none, and standard input is not read at all. The
// termination signals (signals::catchTermination) are its input: SIGHUP is a
// checkpoint; SIGTERM and SIGINT stop the service at the command loop's wait,
// where it ends the program with the status of Service::stop.
class ServiceKeys final : public KeySource {
 public:
  explicit ServiceKeys(Service& service) : service_(service) {}

  std::optional<KeyCode> poll() override;
  bool keyWaiting() override;
  void prepareWait(WaitSet& wait) override;
  void handleWake(const WaitSet&) override { takeSignals(); }
  void discardPending() override {}
  bool isRedirected() const override { return true; }

 private:
  void takeSignals();

  Service& service_;
  int stopSignal_ = 0;
  std::optional<int> exitStatus_;  // once stopped
};

}  // namespace vextral
