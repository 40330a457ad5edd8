/*
 * Turns the report of a burst into one status line of at most 80 characters. chipViewLine composes
 * the line in ever tighter styles until one fits, and cuts the middle as a last resort. The
 * frequency in it comes from the report's tuning word, worked out in 128-bit integers so that the
 * printed digits carry no floating-point error; long double steps in only where those integers
 * cannot hold the value. Nothing is kept between calls.
 */
#include "console/chip_view.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "link/chip_programmer.h"

namespace vextral {

namespace {

using Wide = unsigned __int128;

constexpr std::size_t kLineWidth = 80;
constexpr int kTuningWordBits = 48;
constexpr std::uint32_t kMicrosPerUnit = 1'000'000;
constexpr auto kOskEnable = static_cast<std::uint32_t>(ControlWord::kOskEnable);
constexpr auto kBypassInverseSinc = static_cast<std::uint32_t>(ControlWord::kBypassInverseSinc);

std::string decimal(Wide value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  } while (value != 0);
  return digits;
}

int bitLength(Wide value) {
  int bits = 0;
  for (; value != 0; value >>= 1) ++bits;
  return bits;
}

// tuningWord x |fref| x 10^6 / 2^48 exactly: fref is m x 2^e with m a
// 53-bit integer, so the numerator fits 121 bits and only the binary point
// moves. Empty when the point lies out of reach (fref beyond any clock).
std::string exactHz(std::uint64_t tuningWord, double magnitude) {
  // frexp gives a fraction in [0.5, 1), so scaling it by 2^53 turns every bit of the double into
  // an integer without loss. For fref 200 the loop below leaves mantissa 25 and exponent 3, hence
  // shift 45; a tuning word of 2^47 then gives 2^47 x 25 x 10^6 / 2^45 = 100000000 Hz.
  int exponent = 0;
  const double fraction = std::frexp(magnitude, &exponent);
  auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  exponent -= 53;
  // Zero has no set bit, so the loop below would never end on it.
  if (mantissa == 0) return "0.000000";
  while ((mantissa & 1) == 0) {
    mantissa >>= 1;
    ++exponent;
  }
  const Wide numerator = Wide{tuningWord} * mantissa * kMicrosPerUnit;
  const int shift = kTuningWordBits - exponent;  // value = numerator / 2^shift
  if (shift <= 0) {
    // The left shift by -shift must stay inside 128 bits; an empty result sends the caller to long
    // double.
    if (bitLength(numerator) - shift > 127) return {};
    return decimal(numerator << -shift) + ".000000";
  }
  if (shift > 124) return {};  // ten times the remainder must fit
  const Wide mask = (Wide{1} << shift) - 1;
  Wide whole = numerator >> shift;
  Wide remainder = numerator & mask;
  std::uint32_t micros = 0;
  for (int digit = 0; digit < 6; ++digit) {
    // Ten times the remainder moves the next decimal digit above the binary point, where the shift
    // reads it and the mask drops it.
    remainder *= 10;
    micros = micros * 10 + static_cast<std::uint32_t>(remainder >> shift);
    remainder &= mask;
  }
  // What is left after six digits rounds half up; a carry out of 999999 goes into the whole part.
  if (remainder >= (Wide{1} << (shift - 1)) && ++micros == kMicrosPerUnit) {
    micros = 0;
    ++whole;
  }
  char fractionText[8];
  std::snprintf(fractionText, sizeof fractionText, "%06u", static_cast<unsigned>(micros));
  return decimal(whole) + "." + fractionText;
}

std::string hex(std::uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

std::string outputStage(const BurstReport& report, bool brief) {
  const bool level = (report.controlWord & kOskEnable) != 0;
  const bool inverseSinc = (report.controlWord & kBypassInverseSinc) == 0;
  std::vector<std::string> parts;
  if (inverseSinc) parts.emplace_back(brief ? "inv.sinc" : "inv. sinc");
  if (level) {
    parts.push_back(std::string(brief ? "lvl" : "level") + " I" + std::to_string(report.oskI) + " Q" +
                    std::to_string(report.oskQ));
  }
  if (parts.empty()) parts.emplace_back("full scale");
  std::string text = parts.front();
  for (std::size_t i = 1; i < parts.size(); ++i) text += " " + parts[i];
  return text;
}

std::string localTime(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

std::string milliseconds(std::chrono::nanoseconds duration, bool brief) {
  char text[32];
  std::snprintf(text, sizeof text, brief ? "%.0fms" : "%.1f ms",
                std::chrono::duration<double, std::milli>(duration).count());
  return text;
}

// How tightly a line is written: the brief style drops spaces and shortens
// words, the tightest also the frequency's fraction of a hertz (the tuning
// word still says exactly what the chip holds).
enum class Style { full, brief, wholeHertz };

std::string compose(const BurstReport& report, double f, double fref, Style style) {
  const bool brief = style != Style::full;
  const std::string gap = brief ? " " : "  ";
  std::string hz = outputFrequencyHz(report.tuningWord, fref);
  // Cuts the fraction off without rounding; text with no point, such as inf, stays whole.
  if (style == Style::wholeHertz) hz = hz.substr(0, hz.find('.'));
  std::string line = "FTW " + hex(report.tuningWord, 12) + " " + hz + " Hz";
  if (f > fref / 2) line += gap + (brief ? "alias" : "aliases");
  line += gap + outputStage(report, brief);
  line += gap + std::to_string(report.portWrites) + (brief ? "wr " : " wr ") + milliseconds(report.duration, brief);
  if (!report.completed) line += gap + "cut short";
  return line + gap + localTime(report.endedAt);
}

}  // namespace

std::string outputFrequencyHz(std::uint64_t tuningWord, double fref) {
  // exactHz sees only the magnitude, so the sign goes back on here, except where the product is
  // zero.
  const std::string sign = std::signbit(fref) && tuningWord != 0 && fref != 0 ? "-" : "";
  if (std::isfinite(fref)) {
    const std::string exact = exactHz(tuningWord, std::fabs(fref));
    if (!exact.empty()) return sign + exact;
  }
  const long double hz = std::ldexp(static_cast<long double>(tuningWord) * fref * 1e6L, -kTuningWordBits);
  std::string text(static_cast<std::size_t>(std::snprintf(nullptr, 0, "%.6Lf", hz)), '\0');
  std::snprintf(text.data(), text.size() + 1, "%.6Lf", hz);
  return text;
}

std::string chipViewLine(const BurstReport& report, double f, double fref) {
  std::string line;
  for (const Style style : {Style::full, Style::brief, Style::wholeHertz}) {
    line = compose(report, f, fref, style);
    if (line.size() <= kLineWidth) return line;
  }
  // A frequency beyond any real clock: the end time is kept, the middle goes.
  const std::string time = " " + localTime(report.endedAt);
  // The time and its space take 9 characters, so the line's first 71 stay.
  return line.substr(0, kLineWidth - time.size()) + time;
}

}  // namespace vextral
