// The parameters of the GPIO and FTDI ports on arbitrary text. What either
// reader accepts, written out again in its own form, reads back the same;
// GPIO lines are four different ones; nothing crashes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "link/ftdi_adapter.h"
#include "link/gpio_port.h"

namespace {

// Aborting makes the fuzzer keep the input as a crash. The text is printed by its length because a
// string_view need not end in NUL, though a NUL inside it still ends the printed part early.
[[noreturn]] void fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "%s for \"%.*s\"\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

// Lower-case digits without prefix or padding, so 0x403 gives "403". The buffer holds seven digits
// and the terminator; snprintf would cut a longer id short.
std::string hex(int id) {
  char text[8];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(id));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string fault;

  if (const auto lines = vextral::parseGpioLines(text, fault)) {
    if (lines->chip.empty()) fail("GPIO lines without a chip", text);
    // The set drops repeats: offsets 5, 6, 5, 7 leave three members and fail.
    if (std::set<std::uint32_t>(lines->offsets.begin(), lines->offsets.end()).size() != 4) {
      fail("a GPIO line given twice", text);
    }
    std::string again = lines->chip + ":";
    // A chip "c" with offsets 5, 6, 7, 8 becomes "c:5,6,7,8".
    for (std::size_t i = 0; i < 4; ++i) again += (i == 0 ? "" : ",") + std::to_string(lines->offsets[i]);
    std::string faultAgain;
    const auto reread = vextral::parseGpioLines(again, faultAgain);
    if (!reread || reread->chip != lines->chip || reread->offsets != lines->offsets) {
      fail("GPIO lines that do not read back", text);
    }
  } else if (fault.empty()) {
    fail("GPIO lines refused without a reason", text);
  }

  // Both readers share this string; a reason left by the GPIO reader would hide an FTDI refusal
  // that gives none.
  fault.clear();
  if (const auto adapter = vextral::parseFtdiAdapter(text, fault)) {
    std::string again;
    // A zero vendor means the adapter was named by its serial, which is then written alone.
    if (adapter->vendor != 0) {
      again = hex(adapter->vendor) + ":" + hex(adapter->product) + ":" + std::to_string(adapter->index);
    } else {
      again = adapter->serial;
    }
    std::string faultAgain;
    const auto reread = vextral::parseFtdiAdapter(again, faultAgain);
    // All four fields are compared, so those the chosen form does not write must come back equal
    // too.
    if (!reread || reread->serial != adapter->serial || reread->vendor != adapter->vendor ||
        reread->product != adapter->product || reread->index != adapter->index) {
      fail("an FTDI adapter that does not read back", text);
    }
    if (adapter->vendor > 0xFFFF || adapter->product > 0xFFFF) fail("a USB id beyond 16 bits", text);
  } else if (fault.empty()) {
    fail("an FTDI adapter refused without a reason", text);
  }
  return 0;
}
