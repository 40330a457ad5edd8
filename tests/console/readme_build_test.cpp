// What the README tells a new user about building and starting the program:
// every package the build scripts install, and examples that run as written
// in a source tree where nothing was installed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/read_text.h"

namespace vextral {
namespace {

std::string sourceFile(const std::string& name) {
  return test::readText(std::filesystem::path(VEXTRAL_SOURCE_DIR) / name);
}

// The packages of every group in scripts/install-deps.sh ("name=( ... )"),
// comments left out.
std::vector<std::string> installedPackages() {
  std::istringstream script(sourceFile("scripts/install-deps.sh"));
  std::vector<std::string> packages;
  bool inGroup = false;
  for (std::string line; std::getline(script, line);) {
    if (!inGroup) {
      inGroup = std::regex_match(line, std::regex("[a-z]+=\\($"));
      continue;
    }
    if (line == ")") {
      inGroup = false;
      continue;
    }
    std::istringstream words(line.substr(0, line.find('#')));
    for (std::string word; words >> word;) packages.push_back(word);
  }
  return packages;
}

TEST(ReadmeBuild, NamesEveryPackageThatTheBuildInstalls) {
  const std::string readme = sourceFile("README.md");
  const std::string commands = readme.substr(0, readme.find("\n## ", readme.find("## The two commands")));
  const std::vector<std::string> packages = installedPackages();
  ASSERT_THAT(packages, ::testing::Contains("ncurses-term")) << "the script was read";
  for (const std::string& package : packages) {
    EXPECT_NE(commands.find("`" + package + "`"), std::string::npos) << package << " is not named";
  }
}

// A shell example that says "vextral" finds no program before make install.
TEST(ReadmeBuild, ShellExamplesStartTheProgramThatMakeBuilt) {
  std::istringstream readme(sourceFile("README.md"));
  static const std::regex kBareProgram("(^|[|;&(]\\s*)vextral\\b");
  bool inShell = false;
  int examples = 0;
  for (std::string line; std::getline(readme, line);) {
    if (line.rfind("```", 0) == 0) {
      inShell = line == "```sh";
      continue;
    }
    if (!inShell) continue;
    EXPECT_FALSE(std::regex_search(line, kBareProgram)) << line;
    if (line.find("./build/vextral") != std::string::npos) ++examples;
  }
  EXPECT_GT(examples, 0) << "the README's shell examples were found";
}

}  // namespace
}  // namespace vextral
