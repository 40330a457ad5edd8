#include "link/port_table.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "link/port_opener.h"
#include "support/temp_dir.h"

namespace vextral {
namespace {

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
    if (!scheme.parameters.empty()) form += ":" + std::string(scheme.parameters);
    EXPECT_NE(("\n" + portHelp()).find("\n  " + form), std::string::npos) << form << " in\n" << portHelp();
    EXPECT_NE(portSynopsis().find(scheme.name), std::string::npos) << scheme.name;
  }
}

// The opener makes back ends only for rows that have one; asking it for
// another scheme gives a back end that refuses to open and touches nothing.
TEST(PortTableTest, SystemOpenerRefusesASchemeWithoutABackEnd) {
  const TempDir root;
  SystemPortOpener opener{ParportDiscovery(root.path())};
  for (std::string_view scheme : {"auto", "sim", "gpio"}) {
    const auto backend = opener.make(scheme, "888");
    ASSERT_NE(backend, nullptr) << scheme;
    const PortOutcome opened = backend->open();
    EXPECT_FALSE(opened.ok()) << scheme;
    EXPECT_EQ(opened.reason(), "no back end " + std::string(scheme));
    EXPECT_FALSE(backend->write(0).ok()) << scheme;
  }
}

}  // namespace
}  // namespace vextral
