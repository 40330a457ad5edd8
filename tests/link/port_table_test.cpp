#include "link/port_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "link/port_opener.h"
#include "link/port_selector.h"
#include "support/fake_port_opener.h"
#include "support/temp_dir.h"

namespace vextral {
namespace {

using test::FakeHardware;
using test::FakePortOpener;
using test::TempDir;

// Direct I/O writes to a bare I/O address: only the automatic choice, under
// its rules, may take it, so nothing an operator types offers it.
TEST(PortTableTest, DirectIoIsNeverOfferedToTheOperator) {
  const PortScheme* direct = findPortScheme("direct");
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(direct->refusal, nullptr);
  EXPECT_EQ(direct->route, nullptr);
  EXPECT_EQ(portHelp().find("direct"), std::string::npos) << portHelp();
  EXPECT_EQ(portSynopsis().find("direct"), std::string::npos) << portSynopsis();
}

// Every row --port can name is in the usage text at the start of a line,
// with its parameters, and in the synopsis.
TEST(PortTableTest, UsageListsEveryRowThatPortNames) {
  for (const PortScheme& scheme : portSchemes()) {
    if (scheme.refusal == nullptr) continue;
    std::string form = "--port=" + std::string(scheme.name);
    const std::string parameters = ":" + std::string(scheme.parameters);
    if (!scheme.parameters.empty()) form += scheme.parametersOptional ? "[" + parameters + "]" : parameters;
    EXPECT_NE(("\n" + portHelp()).find("\n  " + form), std::string::npos) << form << " in\n" << portHelp();
    EXPECT_NE(portSynopsis().find(scheme.name), std::string::npos) << scheme.name;
  }
}

// The opener makes back ends only for rows that have one; asking it for
// another scheme gives a back end that refuses to open and touches nothing.
TEST(PortTableTest, SystemOpenerRefusesASchemeWithoutABackEnd) {
  const TempDir root;
  SystemPortOpener opener{ParportDiscovery(root.path())};
  for (std::string_view scheme : {"auto", "sim", "spi"}) {
    const auto backend = opener.make(scheme, "888");
    ASSERT_NE(backend, nullptr) << scheme;
    const PortOutcome opened = backend->open();
    EXPECT_FALSE(opened.ok()) << scheme;
    EXPECT_EQ(opened.reason(), "no back end " + std::string(scheme));
    EXPECT_FALSE(backend->write(0).ok()) << scheme;
  }
}

// A port named outright, of any scheme, is taken whatever the address and
// kept when the address changes; when it refuses, nothing takes the bytes:
// not the simulated chip either.
TEST(FixedRouteTest, TakesTheNamedPortOrNothing) {
  const TempDir root;
  const std::string name = "gpio:gpiochip0:1,2,3,4";
  const std::string label = "gpiochip0 lines 1,2,3,4";
  for (const bool works : {true, false}) {
    SCOPED_TRACE(works ? "the port opens" : "the port refuses");
    FakeHardware hardware;
    if (works) hardware.workingDevices = {name};
    PortSelector selector(fixedRoute("gpio", "gpiochip0:1,2,3,4", label), ParportDiscovery(root.path()),
                          std::make_unique<FakePortOpener>(hardware));
    std::vector<PortEvent::Kind> kinds;
    selector.onEvent([&kinds](PortEvent::Kind kind, const std::string&) { kinds.push_back(kind); });
    selector.setAddress(888);
    selector.write(2);
    selector.setAddress(632);
    selector.write(4);

    EXPECT_EQ(hardware.deviceOpens, std::vector<std::string>{name});
    EXPECT_EQ(selector.simulatedChip(), nullptr);
    if (works) {
      EXPECT_EQ(selector.choiceText(), label);
      EXPECT_EQ(kinds, std::vector<PortEvent::Kind>{PortEvent::Kind::chosen});
      EXPECT_EQ(hardware.writes, (std::vector<std::pair<std::string, std::uint8_t>>{{name, 2}, {name, 4}}));
    } else {
      EXPECT_EQ(selector.choiceText(), label + " refused: open failed (Permission denied)");
      EXPECT_EQ(kinds, std::vector<PortEvent::Kind>{PortEvent::Kind::refused});
      EXPECT_TRUE(hardware.writes.empty());
    }
  }
}

}  // namespace
}  // namespace vextral
