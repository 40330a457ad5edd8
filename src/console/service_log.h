#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "link/port_selector.h"

namespace vextral {

struct Settings;

// What the service does, told on standard error for the journal: one event
// a line, with no time stamps (the journal adds them) and no screen text.
// Settings are shown as the settings file holds them, so that a line can be
// put back into vextral.dat as it is.
class ServiceLog {
 public:
  explicit ServiceLog(std::ostream& out) : out_(out) {}

  void started(std::string_view version);
  void settingsLoaded(std::string_view file, const Settings& settings);
  // The file could not be used (why: "File not found", ...): the defaults.
  void settingsDefaulted(std::string_view file, std::string_view why, const Settings& settings);
  void port(const PortEvent& event);
  // endpoint: "rigctl on 127.0.0.1:4532", ....
  void listening(std::string_view endpoint);
  // A line of the endpoints' own: a client that came, left or was refused.
  void remote(std::string_view line);
  void saved(std::string_view file, const Settings& settings);
  void saveFailed(std::string_view file, std::string_view why);
  // An error that the recovery took: the service goes on with its values.
  void fault(std::string_view message, const Settings& recovered);
  // signal: SIGTERM, SIGINT, ...
  void stopping(int signal);
  void stopped(int status);

 private:
  // Line breaks in a text from outside (a device name, a file system's
  // message) would start a line that seems to be an event of its own.
  void line(std::string text);

  std::ostream& out_;
};

}  // namespace vextral
