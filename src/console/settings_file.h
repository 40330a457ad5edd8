#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/number_kind.h"

namespace vextral {

struct Settings;

// The plain text form of a value as the settings file holds it: no leading
// blank, up to 7 (single) or 15 (double) significant digits, fixed form while
// it is short enough, else an "E" (single) or "D" (double) exponent.
std::string formatPlain(double value, NumberKind kind);

// The settings file "vextral.dat": one line of the five fields, comma
// separated, ended by CR LF. Errors are ProgramError with the operator's
// message ("File not found", "Input past end of file", "Overflow", "Disk
// full", ...).
class SettingsFile {
 public:
  static constexpr std::string_view kFileName = "vextral.dat";

  explicit SettingsFile(std::filesystem::path directory);

  // Reads the five fields in order into settings, each stored as soon as it
  // is converted, so an error on a later field leaves the earlier ones. Only
  // a regular file is read (openRegularFileForReading), and only its first
  // kSettingsReadLimit bytes.
  void load(Settings& settings);

  // Why the last load failed, for the operator: "not found", "Overflow in
  // field 4", "Path/File access error"...
  const std::string& loadProblem() const { return loadProblem_; }

  // Replaces the file whole with the one line (replaceFile): a fault while
  // writing leaves the old file intact.
  void save(const Settings& settings);

  std::filesystem::path path() const;

 private:
  std::filesystem::path directory_;
  std::string loadProblem_;
};

// The most of the file that is read: far more than five fields need, little
// enough that a huge file or an endless one takes no memory to speak of.
inline constexpr std::size_t kSettingsReadLimit = 64 * 1024;

// The field reader on the file's bytes: fields end at a comma, a space or a
// CR (with the LF after it); a lone LF stays in its field; NUL bytes are
// dropped; byte 26 ends the data, and so does the read limit. An error
// leaves the number of the field it came at (1 to 5) in failedField.
void readSettingsFields(std::string_view bytes, Settings& settings, int* failedField = nullptr);

// The file's exact content for these settings.
std::string settingsLine(const Settings& settings);

}  // namespace vextral
