#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vextral {

// The UTF-8 character that starts at text[at]; at moves past it. A byte
// that does not start a complete sequence gives nothing, and at moves past
// that byte alone.
std::optional<char32_t> nextUtf8(std::string_view text, std::size_t& at);

}  // namespace vextral
