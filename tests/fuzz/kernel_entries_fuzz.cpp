// The readers of the kernel's parallel-port entries on arbitrary text. A
// base comes only from a leading decimal field that says exactly that
// number; a ppdev major only from a line naming ppdev; nothing crashes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "link/parport_discovery.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "%s for \"%.*s\"\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (const auto base = vextral::parseBaseAddr(text)) {
    std::istringstream in{std::string(text)};
    std::string field;
    in >> field;
    if (std::stoul(field) != *base) fail("a base that the first field does not say", text);
  }

  if (vextral::parsePcStyle(text) && text.find("PCSPP") == std::string_view::npos) {
    fail("a PC-style port without PCSPP", text);
  }

  if (const auto major = vextral::parsePpdevMajor(text)) {
    if (text.find("ppdev") == std::string_view::npos || text.find(std::to_string(*major)) == std::string_view::npos) {
      fail("a ppdev major that no line gives", text);
    }
    if (text.find("Character") == std::string_view::npos) fail("a major outside the character devices", text);
  }
  return 0;
}
