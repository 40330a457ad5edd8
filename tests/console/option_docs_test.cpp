// The options as --help, the README and the man page list them: the same
// set, spelled the same, and each one taken by the parser as written.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/command_line.h"
#include "support/read_text.h"

namespace vextral {
namespace {

using Forms = std::set<std::string>;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

std::string sourceFile(const std::string& name) {
  return test::readText(std::filesystem::path(VEXTRAL_SOURCE_DIR) / name);
}

// "-h, --help" is two forms.
void addForms(Forms& forms, const std::string& listed) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = listed.find(", ", start);
    forms.insert(listed.substr(start, comma - start));
    if (comma == std::string::npos) return;
    start = comma + 2;
  }
}

// The option names alone, as a synopsis gives them: "--trace-time", "-h".
Forms namesIn(const std::string& synopsis) {
  static const std::regex kName("(^|[\\[| ])(--?[A-Za-z][A-Za-z-]*)");
  Forms names;
  for (std::sregex_iterator it(synopsis.begin(), synopsis.end(), kName), end; it != end; ++it) {
    names.insert((*it)[2]);
  }
  return names;
}

Forms namesOf(const Forms& forms) {
  Forms names;
  for (const std::string& form : forms) names.insert(form.substr(0, form.find_first_of("=[")));
  return names;
}

struct Listing {
  Forms forms;     // as the list of options gives them: "--port=DEVICE"
  Forms synopsis;  // the names the synopsis gives
};

// --help: the usage lines up to the first empty one, then each option at the
// start of an indented line, its meaning two or more spaces on.
Listing helpListing() {
  Listing listing;
  std::string synopsis;
  bool inSynopsis = true;
  for (const std::string& line : linesOf(usageText("vextral"))) {
    if (line.empty()) inSynopsis = false;
    if (inSynopsis) {
      synopsis += " " + line.substr(line.rfind("Usage: vextral", 0) == 0 ? 14 : 0);
    } else if (line.rfind("  -", 0) == 0) {
      addForms(listing.forms, line.substr(2, line.find("  ", 2) - 2));
    }
  }
  listing.synopsis = namesIn(synopsis.substr(0, synopsis.find("Front panel")));
  return listing;
}

// README.md: the code block that opens the Options section, and the first
// cell of each row of its table, where every `option` counts.
Listing readmeListing() {
  Listing listing;
  std::string section;
  bool inBlock = false;
  std::string synopsis;
  for (const std::string& line : linesOf(sourceFile("README.md"))) {
    if (line.rfind("## ", 0) == 0) section = line.substr(3);
    if (section != "Options") continue;
    if (line.rfind("```", 0) == 0) {
      inBlock = !inBlock;
      continue;
    }
    if (inBlock) {
      synopsis += " " + line;
    } else if (line.rfind("| `-", 0) == 0) {
      std::string cell = line.substr(2, line.find(" |", 2) - 2);
      for (std::size_t at; (at = cell.find("\\|")) != std::string::npos;) cell.replace(at, 2, "|");
      static const std::regex kQuoted("`([^`]+)`");
      for (std::sregex_iterator it(cell.begin(), cell.end(), kQuoted), end; it != end; ++it) {
        listing.forms.insert((*it)[1]);
      }
    }
  }
  listing.synopsis = namesIn(synopsis);
  return listing;
}

// A man page macro line as it prints: the arguments of .B, .BI, .BR and .RB
// joined without spaces (quotes keep theirs), escapes for the minus and the
// fonts dropped.
std::string manText(const std::string& line) {
  std::string arguments = line.substr(std::min(line.find(' '), line.size()));
  std::string text;
  bool quoted = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const char c = arguments[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ' ' && !quoted) {
      continue;
    } else if (c == '\\' && i + 1 < arguments.size()) {
      const char next = arguments[++i];
      if (next == '-') text += '-';
      if (next == 'f') ++i;  // \fI, \fP, \fB
    } else {
      text += c;
    }
  }
  return text;
}

// docs/vextral.1: the SYNOPSIS lines, and the tag line after each .TP of
// OPTIONS.
Listing manListing() {
  Listing listing;
  std::string section;
  std::string synopsis;
  bool tagNext = false;
  for (const std::string& line : linesOf(sourceFile("docs/vextral.1"))) {
    if (line.rfind(".SH ", 0) == 0) {
      section = line.substr(4);
      continue;
    }
    if (section == "SYNOPSIS" && line.rfind(".B", 0) == 0 && line.rfind(".B vextral", 0) != 0) {
      synopsis += " " + manText(line);
    } else if (line.rfind(".RB", 0) == 0 && section == "SYNOPSIS") {
      synopsis += " " + manText(line);
    } else if (section == "OPTIONS" && line == ".TP") {
      tagNext = true;
    } else if (tagNext) {
      tagNext = false;
      addForms(listing.forms, manText(line));
    }
  }
  listing.synopsis = namesIn(synopsis);
  return listing;
}

TEST(OptionDocsTest, HelpReadmeAndManPageListTheSameOptions) {
  const Listing help = helpListing();
  const Listing readme = readmeListing();
  const Listing man = manListing();
  ASSERT_GE(help.forms.size(), 10u) << "the options of --help were not found";
  EXPECT_EQ(readme.forms, help.forms) << "README.md's table of options";
  EXPECT_EQ(man.forms, help.forms) << "the man page's OPTIONS";

  const Forms names = namesOf(help.forms);
  EXPECT_EQ(help.synopsis, names) << "the usage lines of --help";
  EXPECT_EQ(readme.synopsis, names) << "README.md's synopsis";
  EXPECT_EQ(man.synopsis, names) << "the man page's SYNOPSIS";
}

// Every documented form, its placeholders filled in, with the option it is
// documented to need.
std::vector<std::vector<std::string>> argumentsFor(std::string form) {
  const std::vector<std::pair<std::string, std::string>> placeholders = {
      {"DEVICE", "/dev/parport0"}, {"FILE", "trace.vcd"}, {"N", "2"}, {"HOST", "127.0.0.1"}, {"PORT", "4533"},
      {"CHIP", "gpiochip0"},       {"LINES", "17,27,22,23"}, {"ADAPTER", "A1B2C3"},
      {"PATH", "/run/user/1000/vextral-cat"}};
  std::vector<std::string> spellings;
  // An optional part: once without it, once with it.
  if (const std::size_t optional = form.find('['); optional != std::string::npos) {
    spellings.push_back(form.substr(0, optional));
    form.erase(std::remove_if(form.begin(), form.end(), [](char c) { return c == '[' || c == ']'; }), form.end());
  }
  if (const std::size_t equals = form.find('='); equals != std::string::npos && form.find('|') != std::string::npos) {
    std::istringstream values(form.substr(equals + 1));
    for (std::string value; std::getline(values, value, '|');) spellings.push_back(form.substr(0, equals + 1) + value);
  } else {
    spellings.push_back(form);
  }
  std::vector<std::vector<std::string>> runs;
  for (std::string spelling : spellings) {
    for (const auto& [name, value] : placeholders) {
      const std::regex placeholder("\\b" + name + "\\b");
      spelling = std::regex_replace(spelling, placeholder, value);
    }
    std::vector<std::string> arguments{"vextral", spelling};
    if (spelling.rfind("--trace-time", 0) == 0) arguments.push_back("--trace=trace.vcd");
    if (spelling.rfind("--scale", 0) == 0) arguments.push_back("--window");
    if (spelling == "--service") arguments.push_back("--listen");
    if (spelling.rfind("--cat-model", 0) == 0) arguments.push_back("--cat=vextral-cat");
    if (spelling.rfind("--rig-frequency", 0) == 0) arguments.push_back("--listen");
    runs.push_back(arguments);
  }
  return runs;
}

TEST(OptionDocsTest, EveryDocumentedOptionIsTakenAsWritten) {
  // For --cat without a path.
  if (std::getenv("XDG_RUNTIME_DIR") == nullptr) ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  const Listing help = helpListing();
  ASSERT_FALSE(help.forms.empty());
  for (const std::string& form : help.forms) {
    for (std::vector<std::string> arguments : argumentsFor(form)) {
      std::vector<char*> argv;
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      const CommandLineResult result = parseCommandLine(static_cast<int>(arguments.size()), argv.data());
      EXPECT_TRUE(result.options) << form << " as " << arguments[1] << ": " << result.error;
    }
  }
}

}  // namespace
}  // namespace vextral
