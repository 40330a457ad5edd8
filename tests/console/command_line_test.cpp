/*
 * Checks how the program's arguments become options, or one exact error text when they do not fit.
 * A helper builds an argv as main would get it and hands it to the parser; the tests go from the
 * defaults through single options and combinations to a table of refusals, and last to the usage
 * text. Some rules tie one option to another and hold in either order, so the parser can judge
 * them only after reading everything. The test of the --cat path changes an environment variable
 * and puts it back.
 */
#include "console/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace vextral {
namespace {

// Builds what main would get: the program name first, then the arguments, then a null pointer that
// the count leaves out. The name goes in before any pointer is taken, because inserting moves the
// strings. The parameter is a copy that dies on return, so the result must own what it keeps.
CommandLineResult parse(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "vextral");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return parseCommandLine(static_cast<int>(arguments.size()), argv.data());
}

TEST(CommandLineTest, DefaultsWithoutArguments) {
  const auto result = parse({});
  ASSERT_TRUE(result.options);
  EXPECT_EQ(result.options->port.choice, (PortChoice{"auto", ""}));
  EXPECT_TRUE(result.options->port.traceFile.empty());
  EXPECT_FALSE(result.options->window);
  EXPECT_FALSE(result.options->service);
  // Zero is outside the 1 to 16 that --scale accepts, so it can stand for no scale given.
  EXPECT_EQ(result.options->scale, 0);
  EXPECT_FALSE(result.options->help);
  EXPECT_FALSE(result.options->listen) << "without --listen nothing listens";
  EXPECT_EQ(result.options->rigFrequency, RigFrequency::Output);
}

TEST(CommandLineTest, ListenAddresses) {
  struct Case {
    const char* argument;
    const char* host;
    int port;
  };
  for (const Case& c : {Case{"--listen", "127.0.0.1", 4532}, Case{"--listen=4533", "127.0.0.1", 4533},
                        Case{"--listen=0.0.0.0:4532", "0.0.0.0", 4532}, Case{"--listen=[::1]:0", "::1", 0}}) {
    const auto result = parse({c.argument});
    ASSERT_TRUE(result.options) << c.argument << ": " << result.error;
    ASSERT_TRUE(result.options->listen) << c.argument;
    EXPECT_EQ(result.options->listen->host, c.host) << c.argument;
    EXPECT_EQ(result.options->listen->port, c.port) << c.argument;
  }
}

TEST(CommandLineTest, RigFrequencyChoices) {
  struct Case {
    const char* argument;
    RigFrequency mapping;
  };
  for (const Case& c : {Case{"--rig-frequency=output", RigFrequency::Output},
                        Case{"--rig-frequency=upper", RigFrequency::Upper},
                        Case{"--rig-frequency=lower", RigFrequency::Lower}}) {
    // --rig-frequency is refused without --listen or --cat, and here --listen comes after it, so
    // the parser must not refuse it while still reading.
    const auto result = parse({c.argument, "--listen"});
    ASSERT_TRUE(result.options) << c.argument << ": " << result.error;
    EXPECT_EQ(result.options->rigFrequency, c.mapping) << c.argument;
  }
}

TEST(CommandLineTest, OptionsAreRead) {
  const auto result = parse({"--port=/dev/parport1", "--trace", "out.vcd", "--window", "--scale=3"});
  ASSERT_TRUE(result.options) << result.error;
  EXPECT_EQ(result.options->port.choice, (PortChoice{"ppdev", "/dev/parport1"}));
  EXPECT_EQ(result.options->port.traceFile, "out.vcd");
  EXPECT_TRUE(result.options->window);
  EXPECT_EQ(result.options->scale, 3);
  EXPECT_EQ(result.options->port.traceTime, TraceTime::writeCount);
}

TEST(CommandLineTest, AServiceWithAnEndpoint) {
  const auto result = parse({"--service", "--port=sim", "--listen=0.0.0.0:4532"});
  ASSERT_TRUE(result.options) << result.error;
  EXPECT_TRUE(result.options->service);
  EXPECT_FALSE(result.options->window);
  ASSERT_TRUE(result.options->listen);
  EXPECT_EQ(result.options->listen->host, "0.0.0.0");
}

// A repeated --trace-time overrides the earlier one, as the last case shows, and it may stand
// before the --trace that it needs.
TEST(CommandLineTest, TraceTimeIsTheWriteCountUnlessRealIsAsked) {
  for (const auto& [arguments, real] : std::vector<std::pair<std::vector<std::string>, bool>>{
           {{"--trace=t.vcd"}, false},
           {{"--trace=t.vcd", "--trace-time=count"}, false},
           {{"--trace-time=real", "--trace=t.vcd"}, true},
           {{"--trace=t.vcd", "--trace-time=real", "--trace-time=count"}, false},
       }) {
    const auto result = parse(arguments);
    ASSERT_TRUE(result.options) << result.error;
    EXPECT_EQ(result.options->port.traceTime == TraceTime::realTime, real) << arguments.back();
  }
}

// The text up to the first colon counts as a scheme only when it is one of the names --port knows;
// otherwise the whole argument is a ppdev path. So ppdev:./ports:a splits once and leaves
// ./ports:a, and ./ports:a without a scheme gives the same choice.
TEST(CommandLineTest, PortChoices) {
  struct Case {
    const char* argument;
    PortChoice port;
  };
  for (const Case& c : {
           Case{"--port=auto", PortChoice{"auto", ""}},
           Case{"--port=sim", PortChoice{"sim", ""}},
           Case{"--port=parport0", PortChoice{"ppdev", "parport0"}},
           Case{"--port=ppdev:/dev/parport0", PortChoice{"ppdev", "/dev/parport0"}},
           Case{"--port=ppdev:./ports:a", PortChoice{"ppdev", "./ports:a"}},
           // A colon in a path names no scheme; nor can --port name direct I/O,
           // which only the automatic choice may take.
           Case{"--port=./ports:a", PortChoice{"ppdev", "./ports:a"}},
           Case{"--port=direct:888", PortChoice{"ppdev", "direct:888"}},
           Case{"--port=gpio:gpiochip0:17,27,22,23", PortChoice{"gpio", "gpiochip0:17,27,22,23"}},
           Case{"--port=ftdi", PortChoice{"ftdi", ""}},
           Case{"--port=ftdi:0403:6014:2", PortChoice{"ftdi", "0403:6014:2"}},
           // Only the scheme and its colon name a host: this is a device.
           Case{"--port=ftdi0", PortChoice{"ppdev", "ftdi0"}},
       }) {
    const auto result = parse({c.argument});
    ASSERT_TRUE(result.options) << c.argument;
    EXPECT_EQ(result.options->port.choice, c.port) << c.argument;
  }
}

// A known scheme with bad parameters is an error and does not fall back to a device path, as an
// unknown scheme does.
TEST(CommandLineTest, GpioAndFtdiParametersThatWillNotDoAreAUsageError) {
  for (const auto& [argument, error] : std::vector<std::pair<std::string, std::string>>{
           {"--port=gpio:gpiochip0", "--port gpio needs CHIP:CS,RESET,SCLK,SDIO, such as gpio:gpiochip0:17,27,22,23"},
           {"--port=gpio", "--port gpio needs CHIP:CS,RESET,SCLK,SDIO, such as gpio:gpiochip0:17,27,22,23"},
           {"--port=ftdi:A B", "--port ftdi takes a serial number of letters and digits"},
       }) {
    const auto result = parse({argument});
    EXPECT_FALSE(result.options) << argument;
    EXPECT_EQ(result.error, error);
  }
}

// Short options can be joined, so -hV sets both flags; the parser reports both and leaves it to
// its caller which to act on.
TEST(CommandLineTest, ShortFormsOfHelpAndVersion) {
  struct Case {
    std::vector<std::string> arguments;
    bool help;
    bool version;
  };
  const std::vector<Case> cases = {
      {{"-h"}, true, false}, {{"-V"}, false, true}, {{"-hV"}, true, true}, {{"--port=sim", "-h"}, true, false}};
  for (const Case& c : cases) {
    const auto result = parse(c.arguments);
    ASSERT_TRUE(result.options) << c.arguments.back() << ": " << result.error;
    EXPECT_EQ(result.options->help, c.help) << c.arguments.back();
    EXPECT_EQ(result.options->version, c.version) << c.arguments.back();
  }
}

// A parser that kept its place or its results between calls would fail here: the second call must
// see no help left over, and the third must read its argument from the start.
TEST(CommandLineTest, ParsingTwiceStartsAfresh) {
  ASSERT_TRUE(parse({"--help"}).options->help);
  EXPECT_FALSE(parse({}).options->help);
  EXPECT_TRUE(parse({"--version"}).options->version);
}

TEST(CommandLineTest, CatPathModelAndFrequency) {
  struct Case {
    std::vector<std::string> arguments;
    const char* path;
    CatModel model;
    RigFrequency mapping;
  };
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Copied before setenv, which may make the pointer from getenv invalid; afterwards runtime is
  // only compared with null, to tell an unset variable from an empty one.
  const std::string kept = runtime == nullptr ? "" : runtime;
  ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  // A bare --cat takes vextral-cat inside XDG_RUNTIME_DIR, a given path is used as it stands, and
  // ts480 is the model unless another is named.
  for (const Case& c : {Case{{"--cat"}, "/run/user/1000/vextral-cat", CatModel::Ts480, RigFrequency::Output},
                        Case{{"--cat=/srv/cat"}, "/srv/cat", CatModel::Ts480, RigFrequency::Output},
                        Case{{"--cat", "--cat-model=ts2000"}, "/run/user/1000/vextral-cat", CatModel::Ts2000,
                             RigFrequency::Output},
                        Case{{"--cat-model=ts480", "--cat=x"}, "x", CatModel::Ts480, RigFrequency::Output},
                        Case{{"--cat", "--rig-frequency=upper"}, "/run/user/1000/vextral-cat", CatModel::Ts480,
                             RigFrequency::Upper}}) {
    const auto result = parse(c.arguments);
    ASSERT_TRUE(result.options) << c.arguments.front() << ": " << result.error;
    ASSERT_TRUE(result.options->cat);
    EXPECT_EQ(*result.options->cat, c.path);
    EXPECT_EQ(result.options->catModel, c.model);
    EXPECT_EQ(result.options->rigFrequency, c.mapping);
    EXPECT_FALSE(result.options->listen);
  }
  EXPECT_FALSE(parse({}).options->cat);
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(parse({"--cat"}).error, "--cat needs a PATH where XDG_RUNTIME_DIR is not set");
  if (runtime != nullptr) ::setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
}

TEST(CommandLineTest, WrongArgumentsAreRefusedWithAReason) {
  struct Case {
    std::vector<std::string> arguments;
    const char* error;
  };
  // A value is judged before what it needs: --scale=0 alone is told the range 1 to 16, while
  // --scale=2 alone is told that it needs --window. An unknown letter spoils a joined group, so
  // -hx is refused despite the h. --listen=70000 has no colon, so it is read as a port and fails
  // above 65535. An IPv4 address in IPv6 form is refused with the form to type instead.
  const std::vector<Case> cases = {
      {{"--bogus"}, "unknown or incomplete option --bogus"},
      {{"--port"}, "unknown or incomplete option --port"},
      {{"--port="}, "--port needs auto, sim or a device path"},
      {{"--port=ppdev:"}, "--port ppdev needs a device path"},
      {{"--port=sim:1"}, "--port sim takes no parameters"},
      {{"--port=auto:888"}, "--port auto takes no parameters"},
      {{"--trace="}, "--trace needs a file name"},
      {{"--trace=t.vcd", "--trace-time=wall"}, "--trace-time needs count or real"},
      {{"--trace-time=real"}, "--trace-time needs --trace"},
      {{"--trace-time=count"}, "--trace-time needs --trace"},
      {{"--scale=0"}, "--scale needs a whole number from 1 to 16"},
      {{"--scale=17"}, "--scale needs a whole number from 1 to 16"},
      {{"--scale=2x"}, "--scale needs a whole number from 1 to 16"},
      {{"--help=yes"}, "unknown or incomplete option --help=yes"},
      {{"--listen=host.example:4532"}, "--listen: \"host.example\" is no IPv4 address (names are not looked up)"},
      {{"--listen=70000"}, "--listen: \"70000\" is no port number (0 to 65535)"},
      {{"--listen="}, "--listen: \"\" is no port number (0 to 65535)"},
      {{"--rig-frequency=middle"}, "--rig-frequency needs output, upper or lower"},
      {{"--rig-frequency"}, "unknown or incomplete option --rig-frequency"},
      {{"--rig-frequency=upper"}, "--rig-frequency needs --listen or --cat"},
      {{"--rig-frequency=lower", "--window"}, "--rig-frequency needs --listen or --cat"},
      {{"--cat="}, "--cat needs a path"},
      {{"--cat-model=ts2000"}, "--cat-model needs --cat"},
      {{"--cat=x", "--cat-model=ts50"}, "--cat-model needs ts480 or ts2000"},
      {{"--listen=[::ffff:127.0.0.1]:4532"},
       "--listen: \"::ffff:127.0.0.1\" is an IPv4 address written as IPv6: give it as 127.0.0.1:4532"},
      {{"-x"}, "unknown option -x"},
      {{"-hx"}, "unknown option -x"},
      {{"-v"}, "unknown option -v"},
      {{"--scale=2"}, "--scale needs --window"},
      {{"--scale=2", "--port=sim"}, "--scale needs --window"},
      {{"vextral.dat"}, "unexpected argument vextral.dat"},
      {{"--service"}, "--service needs --listen or --cat"},
      {{"--service", "--port=sim"}, "--service needs --listen or --cat"},
      {{"--service", "--listen", "--window"}, "--service has no screen: leave out --window"},
      {{"--window", "--service", "--listen"}, "--service has no screen: leave out --window"},
      {{"--service", "--listen", "--scale=2"}, "--scale needs --window"},
  };
  for (const Case& c : cases) {
    const auto result = parse(c.arguments);
    EXPECT_FALSE(result.options) << c.arguments.front();
    EXPECT_EQ(result.error, c.error) << c.arguments.front();
  }
}

// Each option must appear in the exact spelling given here, so a change to its form in the usage
// text needs a change here too.
TEST(CommandLineTest, UsageNamesEveryOption) {
  const std::string usage = usageText("vextral");
  for (const char* option : {"--port=auto", "--port=sim", "--port=DEVICE", "--trace=FILE", "--trace-time=real",
                             "--window", "--scale=N", "--service", "--listen[=[HOST:]PORT]", "--rig-frequency=output|upper|lower",
                             "--cat[=PATH]", "--cat-model=ts480|ts2000",
                             "-h, --help", "-V, --version"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix.
  EXPECT_EQ(usage.rfind("Usage: vextral ", 0), 0u);
}

}  // namespace
}  // namespace vextral
