/*
 * Converts settings to and from their one line of text. Loading opens the file, reads a bounded
 * prefix, splits it with FieldReader and converts each field with parseNumber(); saving formats
 * the line and replaces the file. Failures travel as ProgramError, and load() also keeps a
 * description before it passes the error on.
 */
#include "console/settings_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "common/checked_math.h"
#include "common/decimal_digits.h"
#include "common/number_parser.h"
#include "common/program_error.h"
#include "common/settings.h"
#include "console/file_error.h"
#include "console/file_replacement.h"

namespace vextral {

namespace {

[[noreturn]] void fail(int error, FileStep step) {
  throw ProgramError(fileErrorMessage(error, step));
}

// The value is the digit string taken as an integer, times ten to the exponent. "125" with
// exponent -2 gives p = 1 and "1.25"; "5" with exponent -3 gives p = -2 and ".005", with no zero
// before the point.
std::string formatDigits(bool negative, const DecimalDigits& rounded, int precision, char exponentLetter) {
  const std::string& digits = rounded.digits;
  const int n = static_cast<int>(digits.size());
  const int e = rounded.exponent;

  std::string text = negative ? "-" : "";
  // Fixed form needs both the exponent and the digits before the point to fit the precision. At
  // precision 7, "1" with exponent 6 gives "1000000", while exponent 7 would need eight digits and
  // gives "1E+07".
  if (std::abs(e) <= precision && n + e <= precision) {
    const int p = n + e;  // digits before the point
    if (p <= 0) {
      text += '.' + std::string(static_cast<std::size_t>(-p), '0') + digits;
    } else if (p < n) {
      text += digits.substr(0, static_cast<std::size_t>(p)) + '.' +
              digits.substr(static_cast<std::size_t>(p));
    } else {
      text += digits + std::string(static_cast<std::size_t>(p - n), '0');
    }
    return text;
  }
  text += digits[0];
  if (n > 1) text += '.' + digits.substr(1);
  // The point moves behind the first digit, so the power grows by the n - 1 digits that follow it:
  // "125" with exponent 10 becomes 1.25 and +12.
  const int power = e + n - 1;
  const std::string magnitude = std::to_string(std::abs(power));
  text += exponentLetter;
  text += power < 0 ? '-' : '+';
  if (magnitude.size() < 2) text += '0';
  return text + magnitude;
}

// Tells only whether the parser accepts the text, not whether it gives the same value back.
bool readsBack(const std::string& text, NumberKind kind) {
  try {
    parseNumber(text, kind);
  } catch (const ProgramError&) {
    return false;
  }
  return true;
}

// Rounded to the nearest; at the top of the range, where that would be
// beyond what the kind holds and so could not be read again, toward zero.
std::string formatFloating(double value, NumberKind kind) {
  // Negative zero also compares equal here and so loses its sign.
  if (value == 0) return "0";
  const int precision = kind == NumberKind::Single ? 7 : 15;
  const char exponentLetter = kind == NumberKind::Single ? 'E' : 'D';
  const DecimalDigits exact = decimal16(checkedResult(value));
  std::string text = formatDigits(value < 0, roundSignificant(exact, precision), precision, exponentLetter);
  if (!readsBack(text, kind)) {
    // Starts again from the unrounded digits, since cutting the rounded ones would keep the carry
    // that went out of range.
    text = formatDigits(value < 0, truncateSignificant(exact, precision), precision, exponentLetter);
  }
  return text;
}

// One field at a time from the file's bytes.
class FieldReader {
 public:
  explicit FieldReader(std::string_view bytes) {
    // The limit is applied to the raw bytes, so NUL bytes count toward it although they are
    // dropped.
    for (const char c : bytes.substr(0, kSettingsReadLimit)) {
      if (c == 26) break;
      if (c != 0) data_.push_back(c);
    }
  }

  std::string next() {
    skipSpaces();
    // Only running out of data is an error. An empty field is returned as an empty string: "1,,2"
    // gives "1", "" and "2".
    if (pos_ == data_.size()) throw ProgramError("Input past end of file");
    std::string field;
    while (pos_ < data_.size()) {
      const char c = data_[pos_++];
      if (c == ',') break;
      if (c == '\r') {
        skipLineFeed();
        break;
      }
      // A space ends the field and also takes the separator that follows. Otherwise "1 ,2" would
      // yield an empty field between the two numbers. In "1 2" the space alone separates.
      if (c == ' ') {
        skipSpaces();
        if (pos_ < data_.size() && data_[pos_] == ',') {
          ++pos_;
        } else if (pos_ < data_.size() && data_[pos_] == '\r') {
          ++pos_;
          skipLineFeed();
        }
        break;
      }
      field.push_back(c);
    }
    return field;
  }

 private:
  void skipSpaces() {
    while (pos_ < data_.size() && data_[pos_] == ' ') ++pos_;
  }
  void skipLineFeed() {
    if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
  }

  std::string data_;
  std::size_t pos_ = 0;
};

}  // namespace

std::string formatPlain(double value, NumberKind kind) {
  switch (kind) {
    case NumberKind::Int16:
      return std::to_string(roundToInt16(value));
    case NumberKind::Single:
    case NumberKind::Double:
      break;
  }
  return formatFloating(value, kind);
}

// The kinds and their order must match those in readSettingsFields(), or a saved file would not
// load as the same settings.
std::string settingsLine(const Settings& settings) {
  return formatPlain(settings.f, NumberKind::Double) + ',' +
         formatPlain(settings.fi, NumberKind::Double) + ',' +
         formatPlain(settings.fref, NumberKind::Double) + ',' +
         formatPlain(settings.att, NumberKind::Single) + ',' +
         formatPlain(settings.lptAddr, NumberKind::Int16) + "\r\n";
}

void readSettingsFields(std::string_view bytes, Settings& settings, int* failedField) {
  FieldReader reader(bytes);
  int field = 0;
  const auto next = [&](NumberKind kind) {
    // The number is stored before the field is read and converted, so an exception from either
    // step leaves it pointing at the field that failed.
    ++field;
    if (failedField != nullptr) *failedField = field;
    return parseNumber(reader.next(), kind).value;
  };
  settings.f = next(NumberKind::Double);
  settings.fi = next(NumberKind::Double);
  settings.fref = next(NumberKind::Double);
  settings.att = static_cast<float>(next(NumberKind::Single));
  settings.lptAddr = static_cast<std::int16_t>(next(NumberKind::Int16));
}

SettingsFile::SettingsFile(std::filesystem::path directory) : directory_(std::move(directory)) {}

std::filesystem::path SettingsFile::path() const { return directory_ / kFileName; }

void SettingsFile::load(Settings& settings) {
  loadProblem_.clear();
  int field = 0;
  try {
    const FileDescriptor file = openRegularFileForReading(path());
    std::string bytes;
    if (!readPrefix(file.get(), kSettingsReadLimit, bytes)) fail(errno, FileStep::Open);
    readSettingsFields(bytes, settings, &field);
  } catch (const ProgramError& error) {
    const std::string message = error.what();
    // Zero means that the failure came before any field, in opening or reading. An empty file gets
    // as far as field 1 and gives "Input past end of file in field 1".
    if (field > 0) {
      loadProblem_ = message + " in field " + std::to_string(field);
    } else {
      // A missing file is recognised by its message text, so another error with the same text
      // would also be recorded as "not found".
      loadProblem_ = message == fileErrorMessage(ENOENT, FileStep::Open) ? "not found" : message;
    }
    throw;
  }
}

void SettingsFile::save(const Settings& settings) { replaceFile(path(), settingsLine(settings)); }

}  // namespace vextral
