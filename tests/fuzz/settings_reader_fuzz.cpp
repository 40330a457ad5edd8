// The settings-file reader on arbitrary bytes. Every file gives five finite
// fields or one of the messages the load can raise; nothing past the read
// limit changes what it gives; a file the reader takes is saved as a line
// that reads back as written, and that reads the same in every other layout
// of its fields.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/program_error.h"
#include "common/settings.h"
#include "console/settings_file.h"

namespace {

using vextral::ProgramError;
using vextral::Settings;

[[noreturn]] void fail(const char* what, std::string_view bytes) {
  std::fprintf(stderr, "settings reader: %s (%zu bytes)\n", what, bytes.size());
  std::abort();
}

bool isLoadMessage(std::string_view message) {
  // "Type mismatch" comes from a type character that does not fit its number
  // ("5.5%"), which the number conversion refuses wherever the text comes from.
  return message == "Input past end of file" || message == "Overflow" || message == "Type mismatch";
}

bool allFinite(const Settings& s) {
  return std::isfinite(s.f) && std::isfinite(s.fi) && std::isfinite(s.fref) && std::isfinite(s.att);
}

bool sameFields(const Settings& a, const Settings& b) {
  return a.f == b.f && a.fi == b.fi && a.fref == b.fref && a.att == b.att && a.lptAddr == b.lptAddr;
}

std::string replaceCommas(std::string_view line, std::string_view separator) {
  std::string out;
  for (const char c : line) {
    if (c == ',') {
      out += separator;
    } else {
      out += c;
    }
  }
  return out;
}

// The same five fields in the other forms a file may hold them: separated by
// spaces or one per line, without the final line end or with a line feed
// alone, with a Ctrl-Z after it and NUL bytes among its characters.
void checkSeparators(const std::string& line, const Settings& expected, std::string_view bytes) {
  const std::string_view body = std::string_view(line).substr(0, line.size() - 2);
  std::string withNuls;
  for (const char c : line) {
    withNuls += '\0';
    withNuls += c;
  }
  const std::string variants[] = {
      replaceCommas(line, " "),
      replaceCommas(line, "  ,  "),
      replaceCommas(line, "\r\n"),
      std::string(body),
      std::string(body) + "\n",
      line + "\x1a" + line,
      withNuls,
  };
  for (const std::string& variant : variants) {
    Settings read;
    try {
      vextral::readSettingsFields(variant, read);
    } catch (const ProgramError& error) {
      std::fprintf(stderr, "saved line %s in another form refused: %s\n", line.c_str(), error.what());
      fail("a form of the saved line does not read", bytes);
    }
    if (!sameFields(read, expected)) {
      std::fprintf(stderr, "saved line %s in another form reads differently\n", line.c_str());
      fail("a form of the saved line reads differently", bytes);
    }
  }
}

Settings readBack(const std::string& line, std::string_view bytes) {
  Settings read;
  try {
    vextral::readSettingsFields(line, read);
  } catch (const ProgramError& error) {
    std::fprintf(stderr, "saved line %s refused: %s\n", line.c_str(), error.what());
    fail("saved line does not read back", bytes);
  }
  if (!allFinite(read)) fail("saved line reads back a non-finite value", bytes);
  return read;
}

void checkSavedLine(const Settings& loaded, std::string_view bytes) {
  const std::string line = vextral::settingsLine(loaded);
  if (line.size() < 2 || line.substr(line.size() - 2) != "\r\n") fail("saved line not ended by CR LF", bytes);
  if (line.find_first_of(" \r\n") != line.size() - 2) fail("saved line holds a blank or a line end", bytes);
  std::size_t commas = 0;
  for (const char c : line) commas += c == ',' ? 1 : 0;
  if (commas != 4) fail("saved line has not five fields", bytes);

  // The 15 digits of a double and the digits of an int16 always read back
  // as the same text. Seven digits do not always pick out one single (FLT_DIG
  // is 6): next to some powers of ten a single saved as "1E+28" reads back
  // as its neighbour, saved as "9.999999E+27"; the text is settled from that
  // second save on.
  const Settings reread = readBack(line, bytes);
  const std::string again = vextral::settingsLine(reread);
  Settings doubles = reread;
  doubles.att = loaded.att;
  if (vextral::settingsLine(doubles) != line) {
    std::fprintf(stderr, "saved line %s reads back as %s\n", line.c_str(), again.c_str());
    fail("a double or int16 field changes when loaded and saved again", bytes);
  }
  const Settings third = readBack(again, bytes);
  if (vextral::settingsLine(third) != again) {
    std::fprintf(stderr, "saved line %s reads back as %s\n", again.c_str(), vextral::settingsLine(third).c_str());
    fail("saved line still changes on a third save", bytes);
  }
  checkSeparators(again, third, bytes);
}

// What the reader gives for some bytes: the fields as far as it came, and
// the message it stopped with (empty when it took all five).
struct Outcome {
  Settings settings;
  std::string error;
};

Outcome readOutcome(std::string_view bytes) {
  Outcome outcome;
  try {
    vextral::readSettingsFields(bytes, outcome.settings);
  } catch (const ProgramError& error) {
    outcome.error = error.what();
  }
  return outcome;
}

// The bytes padded to the read limit with NUL bytes, which the reader drops,
// and then a line of five fields: the line lies past the limit, so the
// reader must give what it gives for the bytes alone (their part within the
// limit, for a longer input).
void checkReadLimit(std::string_view bytes, const Outcome& expected) {
  std::string padded(bytes.substr(0, vextral::kSettingsReadLimit));
  padded.resize(vextral::kSettingsReadLimit, '\0');
  padded += "1,2,3,4,5\r\n";
  const Outcome limited = readOutcome(padded);
  const Outcome cut = bytes.size() > vextral::kSettingsReadLimit
                          ? readOutcome(bytes.substr(0, vextral::kSettingsReadLimit))
                          : expected;
  if (limited.error != cut.error || !sameFields(limited.settings, cut.settings)) {
    fail("bytes past the read limit change what the reader gives", bytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Outcome outcome = readOutcome(bytes);
  const Settings& settings = outcome.settings;
  if (!outcome.error.empty()) {
    if (!isLoadMessage(outcome.error)) {
      std::fprintf(stderr, "message: %s\n", outcome.error.c_str());
      fail("a message the load does not raise", bytes);
    }
    // Fields read before the error stay read, and they are numbers too.
    if (!allFinite(settings)) fail("a field read before the error is not finite", bytes);
  } else {
    if (!allFinite(settings)) fail("a field is not finite", bytes);
    checkSavedLine(settings, bytes);
  }
  // The padded read is costly; every eighth input length keeps the reader's
  // own fuzzing fast.
  if (size % 8 == 0) checkReadLimit(bytes, outcome);
  return 0;
}
