// The service's log lines: one event a line, as the journal shows them.

#include "console/service_log.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sstream>
#include <string>

#include "common/settings.h"

namespace vextral {
namespace {

// These settings appear in the expected lines as 7.05,9,100,1.5,888, the fields in file order
// without the file's line end. 1.5 is exact in a float, so no rounding blurs the text.
Settings tuned() {
  Settings settings;
  settings.f = 7.05;
  settings.fi = 9;
  settings.fref = 100;
  settings.att = 1.5F;
  settings.lptAddr = 888;
  return settings;
}

// One call on the log and the line it must give. The line is written here without its line feed,
// which the test adds.
struct LogCase {
  const char* name;
  // The call is held as a function of the log because each event has its own method and arguments;
  // the test supplies a fresh log.
  std::function<void(ServiceLog&)> event;
  const char* line;
};

class ServiceLogTest : public ::testing::TestWithParam<LogCase> {};

// The whole output is compared, so a second line, a missing line feed or a stray character fails
// the case as surely as wrong words do.
TEST_P(ServiceLogTest, AnEventIsOneLine) {
  std::ostringstream out;
  ServiceLog log(out);
  GetParam().event(log);
  EXPECT_EQ(out.str(), std::string(GetParam().line) + "\n");
}

using Kind = PortEvent::Kind;

// The prefix depends on the kind of event: a chosen and a refused port both get "port: ", while a
// failed trace gets none and its text stands alone. In the last case the line feed and the
// carriage return each become one space, which is why the expected line ends in a space.
INSTANTIATE_TEST_SUITE_P(
    Service, ServiceLogTest,
    ::testing::Values(
        LogCase{"Start", [](ServiceLog& log) { log.started("1.0.0"); }, "vextral 1.0.0 started as a service"},
        LogCase{"SettingsLoaded", [](ServiceLog& log) { log.settingsLoaded("vextral.dat", tuned()); },
                "settings loaded from vextral.dat: 7.05,9,100,1.5,888"},
        LogCase{"SettingsDefaulted",
                [](ServiceLog& log) { log.settingsDefaulted("vextral.dat", "File not found", tuned()); },
                "settings defaulted, vextral.dat: File not found: 7.05,9,100,1.5,888"},
        LogCase{"PortChosen",
                [](ServiceLog& log) { log.port({Kind::chosen, "/dev/parport0 at 888", "/dev/parport0 at 888"}); },
                "port: /dev/parport0 at 888"},
        LogCase{"PortRefused",
                [](ServiceLog& log) {
                  // The text of a refusal already names the simulated chip that is used instead,
                  // and the log passes it on whole behind its prefix.
                  log.port({Kind::refused, "simulated chip: /dev/parport0 at 888 refused: Permission denied", ""});
                },
                "port: simulated chip: /dev/parport0 at 888 refused: Permission denied"},
        LogCase{"PortWriteFailed",
                [](ServiceLog& log) {
                  // A failed write is marked "port fault: " so that it differs from a refusal at
                  // opening. The second text of the event is empty here and leaves no trace in the
                  // line.
                  log.port({Kind::writeFailed, "/dev/parport0 at 888: PPWDATA: Input/output error", ""});
                },
                "port fault: /dev/parport0 at 888: PPWDATA: Input/output error"},
        LogCase{"PortNotReleased",
                [](ServiceLog& log) { log.port({Kind::releaseFailed, "/dev/parport0 at 888: PPRELEASE: No such device", ""}); },
                "port not given up: /dev/parport0 at 888: PPRELEASE: No such device"},
        LogCase{"TraceFailed",
                [](ServiceLog& log) { log.port({Kind::traceFailed, "trace t.vcd: write failed", ""}); },
                "trace t.vcd: write failed"},
        LogCase{"Listening", [](ServiceLog& log) { log.listening("rigctl on 127.0.0.1:4532"); },
                "listening: rigctl on 127.0.0.1:4532"},
        LogCase{"ALineOfTheEndpoints",
                [](ServiceLog& log) { log.remote("rigctl client [::1]:51234 connected"); },
                "rigctl client [::1]:51234 connected"},
        LogCase{"Saved", [](ServiceLog& log) { log.saved("vextral.dat", tuned()); },
                "settings saved to vextral.dat: 7.05,9,100,1.5,888"},
        LogCase{"SaveFailed", [](ServiceLog& log) { log.saveFailed("vextral.dat", "Disk full"); },
                "settings not saved to vextral.dat: Disk full"},
        LogCase{"Fault", [](ServiceLog& log) { log.fault("Overflow in chip programming", tuned()); },
                "fault: Overflow in chip programming; going on with 7.05,9,100,1.5,888"},
        LogCase{"StoppingOnTerm", [](ServiceLog& log) { log.stopping(SIGTERM); }, "stopping on SIGTERM"},
        LogCase{"StoppingOnInterrupt", [](ServiceLog& log) { log.stopping(SIGINT); }, "stopping on SIGINT"},
        LogCase{"Stopped", [](ServiceLog& log) { log.stopped(0); }, "stopped, status 0"},
        // A device name or a message from outside with a line break in it
        // still makes one line.
        LogCase{"ALineBreakInAPortNameStaysInItsLine",
                [](ServiceLog& log) { log.port({Kind::chosen, "/dev/odd\nstopped, status 0\r", ""}); },
                "port: /dev/odd stopped, status 0 "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vextral
