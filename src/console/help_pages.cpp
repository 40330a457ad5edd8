/*
 * Draws fixed pages of text and turns them in a loop on the operator's keys until one of the
 * leaving keys comes. A page is a start row and a span of lines, written from the top down, so a
 * new page needs only its array and an entry in kPages. The last page shown stays on the screen on
 * return, and putting back what stood there before is left to the caller.
 */
#include "console/help_pages.h"

#include <array>
#include <span>
#include <string_view>

#include "ui/keyboard.h"
#include "ui/text_screen.h"

namespace vextral {

namespace {

struct HelpPage {
  int firstRow;
  // A view only: the line arrays have to outlive the page, as the constants below do.
  std::span<const std::string_view> lines;
};

// Starting at row 3, its 22 lines take rows 3 to 24.
constexpr std::array<std::string_view, 22> kPage1 = {
    "    ****   Remarks on Vextral         ****",
    "           Vextral " VEXTRAL_VERSION ", the Vextral developers, 2026",
    "",
    "    This program generates serial codes for using AD9854 as a CW source.",
    "    Centronics type LPT-port is used for loading data.",
    "    An interface is needed, because AD9854 uses 3.3 V supply voltage. ",
    "",
    "    Following datalines are used for pulse outputs:",
    "    ",
    "    Chip select: D1   (pin 3)",
    "    IO reset:    D2   (pin 4)",
    "    Clock:       D3   (pin 5)",
    "    Data:        D4   (pin 6)",
    "    ",
    "    Ground:      pins 18, 19, 20",
    "    ",
    "",
    "",
    "",
    "    ",
    "",
    "                                                (esc out  space bar more)",
};

constexpr std::array<std::string_view, 19> kPage2 = {
    "",
    "    Stroke the following keys to give input values:",
    "",
    "    <1> or <f> : output frequency",
    "    <s>        : frequency step /kHz",
    "    <3> or <r> : main clk osc. / MHz",
    "    <4> or <i> : receiver IF / MHz       (if used as LO)",
    "    <5> or <p> : address of the parallel port (in decimal)",
    "    <6> or <a> : output attenuation /dB",
    "",
    "    <l> toggles inv. sinc filter on/off",
    "        attenuation is valid if inv. sinc filter is off",
    "",
    "    By using up/down keys the current frequency step can be multiplied",
    "    /divided by 10",
    "",
    "",
    "",
    "                                            (esc out  space bar more)",
};

constexpr std::array<std::string_view, 12> kPage3 = {
    "",
    "",
    "",
    "",
    "",
    "         Vextral is free software under the MIT License: you may use,",
    "         copy, modify and share it. It comes with no warranty of any",
    "         kind; see the LICENSE file distributed with it.",
    "",
    "",
    "",
    "                                         (esc out  space bar back)",
};

constexpr std::array<HelpPage, 3> kPages = {{
    {3, kPage1},
    {2, kPage2},
    {2, kPage3},
}};

void showPage(TextScreen& screen, const HelpPage& page) {
  screen.clearScreen();
  screen.moveCursor(page.firstRow, 1);
  for (std::string_view line : page.lines) screen.writeLine(line);
}

}  // namespace

void showHelp(TextScreen& screen, Keyboard& keyboard) {
  std::size_t current = 0;
  showPage(screen, kPages[current]);
  for (;;) {
    const KeyCode key = keyboard.pollKey();
    if (key.empty()) {
      // Without this wait the loop would spin on an idle keyboard.
      keyboard.waitUntilKeyWaiting();
      continue;
    }
    const std::string last = lastChar(key);
    // F7 is told by its last character A and PgDn by Q, while Space has to be the whole key.
    if (last == "A" || last == "\x1b") return;
    if (last == "Q" || key == " ") {
      // From the third page, (2 + 1) % 3 gives 0, the first again.
      current = (current + 1) % kPages.size();
      showPage(screen, kPages[current]);
    }
  }
}

}  // namespace vextral
