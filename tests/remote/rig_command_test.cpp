/*
 * Checks how a line of the rigctl protocol is split into commands. Each line goes through
 * parseRigLine, and the two describe functions turn the result into one string, so a row compares
 * the whole parse at once. An absent part leaves no mark in that string, so a command, argument or
 * prefix too many fails a row just as a missing one does.
 */
#include "remote/rig_command.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vextral {
namespace {

// A command as one short text: kind, name, separator, arguments and "!" for
// missing ones.
std::string describe(const RigCommand& command) {
  // Indexed by the enum's value, so the names must stand in the order of RigCommandKind. A kind
  // added there needs its name at the same place here, or the later ones are misnamed.
  static const char* const kinds[] = {"get_freq",     "set_freq",      "get_mode",    "set_mode",     "get_vfo",
                                      "set_vfo",      "get_split_vfo", "get_ptt",     "get_powerstat", "get_vfo_info",
                                      "set_vfo_opt",  "get_level",     "set_level",   "chk_vfo",      "dump_state",
                                      "get_lock_mode", "quit",         "unknown"};
  std::string text = kinds[static_cast<int>(command.kind)];
  // For the other kinds the name is already told by the kind; here it shows what the parser took
  // as the command.
  if (command.kind == RigCommandKind::Unknown) text += "(" + command.name + ")";
  // A "+" prefix gives a newline as separator, written as [nl] to keep the text on one line. The
  // prefixes ";", "|" and "," stand for themselves, and 0 means that there was none.
  if (command.separator == '\n') text += "[nl]";
  else if (command.separator != 0) text += std::string("[") + command.separator + "]";
  if (!command.vfo.empty()) text += " @" + command.vfo;
  for (const std::string& argument : command.arguments) text += " <" + argument + ">";
  // Comes after the arguments that were found: "M USB" gives "set_mode <USB> !".
  if (command.missingArguments) text += " !";
  return text;
}

// A line without commands gives an empty string, as the rows for empty and blank lines expect.
std::string describe(std::string_view line, bool vfoArguments) {
  std::string text;
  for (const RigCommand& command : parseRigLine(line, vfoArguments)) {
    if (!text.empty()) text += " | ";
    text += describe(command);
  }
  return text;
}

struct LineCase {
  const char* name;
  const char* line;
  const char* commands;
  // When true, commands that act on a VFO take its name as their first argument, and it is shown
  // with "@" apart from the others.
  bool vfoArguments = false;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class RigLine : public testing::TestWithParam<LineCase> {};

TEST_P(RigLine, Commands) {
  EXPECT_EQ(describe(GetParam().line, GetParam().vfoArguments), GetParam().commands) << GetParam().line;
}

// Arguments are taken by position, whatever they look like: "F f" is one set with the argument f.
// An unknown command takes the rest of the line with it, as its number of arguments is not known:
// "T 1 f" yields no get_freq. A prefix holds for its own command only, so in "+f f" the second has
// none. With VFO arguments on, "f" alone is incomplete, while v, V and get_powerstat stay as they
// were.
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
        LineCase{"UnknownShort", "j", "unknown(j)"},
        LineCase{"UnknownTakesTheRest", "T 1 f", "unknown(T)"},
        LineCase{"UnknownAfterKnown", "f \\set_func NB 1", "get_freq | unknown(set_func)"},
        LineCase{"UnknownLong", "+\\get_ant VFOA", "unknown(get_ant)[nl]"},
        LineCase{"Vfo", "v V VFOA", "get_vfo | set_vfo <VFOA>"},
        LineCase{"SplitPttPower", "s t \\get_powerstat", "get_split_vfo | get_ptt | get_powerstat"},
        LineCase{"VfoInfo", "\\get_vfo_info VFOA f", "get_vfo_info <VFOA> | get_freq"},
        LineCase{"VfoOption", "\\set_vfo_opt 1", "set_vfo_opt <1>"},
        LineCase{"Levels", "l ATT L ATT 10 +L RFPOWER 0.5", "get_level <ATT> | set_level <ATT> <10> | set_level[nl] <RFPOWER> <0.5>"},
        LineCase{"MissingLevelValue", "L ATT", "set_level <ATT> !"},
        LineCase{"VfoArgumentsFirst", "F VFOA 7050000 f VFOA", "set_freq @VFOA <7050000> | get_freq @VFOA", true},
        LineCase{"VfoArgumentsLevelAndMode", "l VFOA ATT M VFOA USB 2400", "get_level @VFOA <ATT> | set_mode @VFOA <USB> <2400>", true},
        LineCase{"VfoArgumentsNotForVfoCommands", "v V VFOA \\get_powerstat", "get_vfo | set_vfo <VFOA> | get_powerstat", true},
        LineCase{"VfoArgumentMissing", "f", "get_freq !", true},
        LineCase{"GluedCharacters", "fm", "unknown(fm)"},
        LineCase{"LongNameCase", "\\GET_FREQ", "unknown(GET_FREQ)"},
        LineCase{"LoneBackslash", "\\", "unknown(\\)"},
        LineCase{"LonePrefix", "+ f", "unknown(+)"}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vextral
