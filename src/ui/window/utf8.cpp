/*
 * Decodes UTF-8 one character per call, for callers that loop while at is inside the text, which
 * it must be on entry.
 */
#include "ui/window/utf8.h"

#include <cstdint>

namespace vextral {

std::optional<char32_t> nextUtf8(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  int extra = 0;
  if (lead < 0x80) {
    extra = 0;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
  } else {
    ++at;
    return std::nullopt;
  }
  if (at + extra >= text.size() && extra > 0) {
    ++at;
    return std::nullopt;
  }
  // The mask strips the length bits from the lead byte: with two extra bytes it is 0x0F, so E2 82
  // AC builds 0x2, 0x82, then 0x20AC.
  char32_t value = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const auto next = static_cast<std::uint8_t>(text[at + k]);
    if ((next & 0xC0) != 0x80) {
      ++at;
      return std::nullopt;
    }
    value = value << 6 | (next & 0x3F);
  }
  at += 1 + extra;
  return value;
}

}  // namespace vextral
