#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vextral {

// The PC's code page 437: the glyph each 8-bit character shows, as Unicode.
char32_t cp437ToUnicode(std::uint8_t ch);
// The code page 437 character that shows this Unicode character, if any.
std::optional<std::uint8_t> unicodeToCp437(char32_t ch);
// 8-bit text as UTF-8 with code page 437 glyphs.
std::string cp437ToUtf8(std::string_view text);

}  // namespace vextral
