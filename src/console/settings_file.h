#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "ui/number_kind.h"

namespace vextral {

struct Settings;

// The plain text form of a value as the settings file holds it.
std::string formatPlain(double value, NumberKind kind);

// Reads the five fields in order into settings, each stored as soon as it is
// converted. Throws ProgramError with the file system's or the reader's
// message ("File not found", "Input past end of file", "Overflow", ...).
class SettingsFile {
 public:
  static constexpr std::string_view kFileName = "vextral.dat";

  explicit SettingsFile(std::filesystem::path directory);

  void load(Settings& settings);
  // Replaces the file whole with the one line; the old file stays intact
  // until the new one is complete.
  void save(const Settings& settings);

  std::filesystem::path path() const;

 private:
  std::filesystem::path directory_;
};

// The field reader on the file's bytes, exposed for the tests.
void readSettingsFields(std::string_view bytes, Settings& settings);

}  // namespace vextral
