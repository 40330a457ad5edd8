/*
 * Sends state assignments to the service manager through send(), which does nothing in a build
 * without libsystemd. Two members remember what was sent, to suppress repeats.
 */
#include "console/service_notifier.h"

#include <algorithm>

#ifdef VEXTRAL_WITH_SYSTEMD
#include <systemd/sd-daemon.h>
#endif

namespace vextral {

namespace {

void send(const std::string& assignment) {
#ifdef VEXTRAL_WITH_SYSTEMD
  // A manager that cannot be told is no reason to stop serving.
  sd_notify(0, assignment.c_str());
#else
  static_cast<void>(assignment);
#endif
}

}  // namespace

bool ServiceNotifier::canNotify() {
#ifdef VEXTRAL_WITH_SYSTEMD
  return true;
#else
  return false;
#endif
}

void ServiceNotifier::ready() {
  if (readySent_) return;
  readySent_ = true;
  send("READY=1");
}

void ServiceNotifier::status(std::string_view text) {
  std::string line(text);
  std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  // Compared after the line breaks are replaced, as status_ holds that form. It starts empty, so
  // an empty first status is not sent.
  if (line == status_) return;
  status_ = line;
  send("STATUS=" + line);
}

void ServiceNotifier::stopping() { send("STOPPING=1"); }

}  // namespace vextral
