/*
 * Turns service events into lines of text. The public methods each build one line and hand it to
 * line(), which alone writes to out_, so the rule of one event per line is kept in a single place.
 * Settings pass through fields() first. No state is kept besides the stream, and no order of calls
 * is checked.
 */
#include "console/service_log.h"

#include <string.h>

#include <algorithm>

#include "common/settings.h"
#include "console/settings_file.h"

namespace vextral {

namespace {

// settingsLine() ends in CR LF, which line() would turn into two trailing spaces, so the ending is
// cut off here.
std::string fields(const Settings& settings) {
  std::string text = settingsLine(settings);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Kinds that share a label also share a prefix. A kind without its own case gets an empty prefix,
// and its text then stands alone.
std::string portEventPrefix(PortEvent::Kind kind) {
  switch (kind) {
    case PortEvent::Kind::chosen:
    case PortEvent::Kind::refused:
      return "port: ";
    case PortEvent::Kind::writeFailed:
      return "port fault: ";
    case PortEvent::Kind::releaseFailed:
      return "port not given up: ";
    case PortEvent::Kind::traceFailed:
      break;
  }
  return "";  // "trace FILE: write failed" says what it is
}

// sigabbrev_np() gives the name without "SIG", so 15 gives "TERM" and then "SIGTERM". For a number
// without a name it returns null, which must not reach std::string; that case prints the number
// instead.
std::string signalName(int signal) {
  const char* abbreviation = sigabbrev_np(signal);
  return abbreviation != nullptr ? "SIG" + std::string(abbreviation) : "signal " + std::to_string(signal);
}

}  // namespace

void ServiceLog::started(std::string_view version) {
  line("vextral " + std::string(version) + " started as a service");
}

void ServiceLog::settingsLoaded(std::string_view file, const Settings& settings) {
  line("settings loaded from " + std::string(file) + ": " + fields(settings));
}

void ServiceLog::settingsDefaulted(std::string_view file, std::string_view why, const Settings& settings) {
  line("settings defaulted, " + std::string(file) + ": " + std::string(why) + ": " + fields(settings));
}

void ServiceLog::port(const PortEvent& event) { line(portEventPrefix(event.kind) + event.text); }

void ServiceLog::listening(std::string_view endpoint) { line("listening: " + std::string(endpoint)); }

void ServiceLog::remote(std::string_view text) { line(std::string(text)); }

void ServiceLog::saved(std::string_view file, const Settings& settings) {
  line("settings saved to " + std::string(file) + ": " + fields(settings));
}

void ServiceLog::saveFailed(std::string_view file, std::string_view why) {
  line("settings not saved to " + std::string(file) + ": " + std::string(why));
}

void ServiceLog::fault(std::string_view message, const Settings& recovered) {
  line("fault: " + std::string(message) + "; going on with " + fields(recovered));
}

void ServiceLog::stopping(int signal) { line("stopping on " + signalName(signal)); }

void ServiceLog::stopped(int status) { line("stopped, status " + std::to_string(status)); }

void ServiceLog::line(std::string text) {
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  // Flushed on each event, so the last line is already out if the process ends abruptly.
  out_ << text << '\n' << std::flush;
}

}  // namespace vextral
