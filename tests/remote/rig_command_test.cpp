#include "remote/rig_command.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vextral {
namespace {

// A command as one short text: kind, name, separator, arguments and "!" for
// missing ones.
std::string describe(const RigCommand& command) {
  static const char* const kinds[] = {"get_freq", "set_freq", "get_mode", "set_mode", "chk_vfo",
                                      "dump_state", "get_lock_mode", "quit", "unknown"};
  std::string text = kinds[static_cast<int>(command.kind)];
  if (command.kind == RigCommandKind::Unknown) text += "(" + command.name + ")";
  if (command.separator == '\n') text += "[nl]";
  else if (command.separator != 0) text += std::string("[") + command.separator + "]";
  for (const std::string& argument : command.arguments) text += " <" + argument + ">";
  if (command.missingArguments) text += " !";
  return text;
}

std::string describe(std::string_view line) {
  std::string text;
  for (const RigCommand& command : parseRigLine(line)) {
    if (!text.empty()) text += " | ";
    text += describe(command);
  }
  return text;
}

struct LineCase {
  const char* name;
  const char* line;
  const char* commands;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class RigLine : public testing::TestWithParam<LineCase> {};

TEST_P(RigLine, Commands) { EXPECT_EQ(describe(GetParam().line), GetParam().commands) << GetParam().line; }

INSTANTIATE_TEST_SUITE_P(
    Cases, RigLine,
    testing::Values(
        LineCase{"ShortGet", "f", "get_freq"},
        LineCase{"ShortSet", "F 7050000", "set_freq <7050000>"},
        LineCase{"GpredictPadding", "F    7050000", "set_freq <7050000>"},
        LineCase{"LongGet", "\\get_freq", "get_freq"},
        LineCase{"LongSet", "\\set_freq 7050000.000000", "set_freq <7050000.000000>"},
        LineCase{"Mode", "M USB 2400", "set_mode <USB> <2400>"},
        LineCase{"LongMode", "\\get_mode", "get_mode"},
        LineCase{"Open", "\\chk_vfo", "chk_vfo"},
        LineCase{"Dump", "\\dump_state", "dump_state"},
        LineCase{"LockMode", "\\get_lock_mode", "get_lock_mode"},
        LineCase{"Quit", "q", "quit"},
        LineCase{"QuitUpper", "Q", "quit"},
        LineCase{"ExtendedPlus", "+f", "get_freq[nl]"},
        LineCase{"ExtendedSemicolon", ";\\set_freq 1", "set_freq[;] <1>"},
        LineCase{"ExtendedBar", "|m", "get_mode[|]"},
        LineCase{"ExtendedComma", ",M USB 2400", "set_mode[,] <USB> <2400>"},
        LineCase{"ExtendedPerCommand", "+f f", "get_freq[nl] | get_freq"},
        LineCase{"Several", "F 1 f m", "set_freq <1> | get_freq | get_mode"},
        LineCase{"Blanks", " \t f \t  m ", "get_freq | get_mode"},
        LineCase{"Empty", "", ""},
        LineCase{"OnlyBlanks", "  \t ", ""},
        LineCase{"MissingFrequency", "F", "set_freq !"},
        LineCase{"MissingPassband", "M USB", "set_mode <USB> !"},
        LineCase{"ArgumentTakesAnyToken", "F f", "set_freq <f>"},
        LineCase{"UnknownShort", "t", "unknown(t)"},
        LineCase{"UnknownTakesTheRest", "T 1 f", "unknown(T)"},
        LineCase{"UnknownAfterKnown", "f \\set_level RFPOWER 0.5", "get_freq | unknown(set_level)"},
        LineCase{"UnknownLong", "+\\get_vfo_info VFOA", "unknown(get_vfo_info)[nl]"},
        LineCase{"GluedCharacters", "fm", "unknown(fm)"},
        LineCase{"LongNameCase", "\\GET_FREQ", "unknown(GET_FREQ)"},
        LineCase{"LoneBackslash", "\\", "unknown(\\)"},
        LineCase{"LonePrefix", "+ f", "unknown(+)"}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vextral
