#pragma once

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "common/number_kind.h"

namespace vextral::test {

// Test names for parameterized cases that have no name of their own, made
// from the case's text or number. GoogleTest takes only letters, digits and
// '_' in a name, so every other character is spelled out:
// "&H378" -> "AmpH378", "-1.5E-3" -> "Minus1Dot5EMinus3", " 5" -> "_5".
// A run of eight or more equal characters is counted instead of repeated.
// Two cases that still give the same name make the test program refuse to
// start, so a clash cannot pass unnoticed.

inline std::string characterName(char c) {
  const auto u = static_cast<unsigned char>(c);
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return std::string(1, c);
  switch (c) {
    case ' ': return "_";
    case '-': return "Minus";
    case '+': return "Plus";
    case '.': return "Dot";
    case ',': return "Comma";
    case '&': return "Amp";
    case '%': return "Percent";
    case '#': return "Hash";
    case '!': return "Bang";
    case '@': return "At";
    case '_': return "Underscore";
    case '\t': return "Tab";
    case '\r': return "Cr";
    case '\n': return "Lf";
    case '\0': return "Nul";
    case '\b': return "Backspace";
    case '\x1b': return "Esc";
    case '\x7f': return "Del";
    default: break;
  }
  if (u < 0x20) return std::string("Ctrl") + static_cast<char>('@' + u);
  char hex[8];
  std::snprintf(hex, sizeof hex, "X%02X", u);
  return hex;
}

inline std::string caseName(std::string_view text) {
  if (text.empty()) return "Empty";
  std::string name;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t run = 1;
    while (at + run < text.size() && text[at + run] == text[at]) ++run;
    if (run >= 8) {
      if (at > 0) name += '_';
      name += characterName(text[at]) + "Times" + std::to_string(run);
      if (at + run < text.size()) name += '_';
    } else {
      for (std::size_t i = 0; i < run; ++i) name += characterName(text[at]);
    }
    at += run;
  }
  return name;
}

// The shortest text that reads back as the same number (a float as a
// float), as a name.
template <typename Number>
std::string numberName(Number value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return caseName(std::string_view(text, static_cast<std::size_t>(result.ptr - text)));
}

inline const char* kindName(NumberKind kind) {
  switch (kind) {
    case NumberKind::Double: return "Double";
    case NumberKind::Single: return "Single";
    case NumberKind::Int16: return "Int16";
  }
  return "Unknown";
}

}  // namespace vextral::test
