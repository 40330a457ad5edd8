// Puts a known screen on the terminal and shows the code of every key it
// receives, for the end-to-end tests of the terminal renderer and keys.
//
//   terminal_probe [--startup] [--pid-file=FILE]
//
// Keys, after their code is shown: x ends the probe, c recolours attribute 7,
// s is busy for a second, p changes the port line, b rings the bell, w
// writes on row 30, a aborts.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/program_error.h"
#include "ui/keyboard.h"
#include "ui/panel_frame.h"
#include "ui/terminal/terminal.h"
#include "ui/text_screen.h"

namespace {

using vextral::KeyCode;
using vextral::TextScreen;

// The key codes fill rows 6 to 17, ten to a row. Row 18 stays blank and the typed line is row 19.
constexpr int kKeysRow = 6;
constexpr int kKeysPerRow = 10;
constexpr int kKeyRows = 12;

// Two hex digits a byte, joined by colons: F1, a zero and then 59, becomes "00:3B". The bytes are
// taken as unsigned so that one above 127 still gives a valid index into the digits.
std::string hex(const KeyCode& code) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : code) {
    if (!out.empty()) out += ':';
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

void drawGraphicsScreen(TextScreen& screen) {
  screen.setGraphicsMode();
  screen.setTextWindow(1, 30);
  // Red is the low byte, green counts 256 and blue 65536, so 40 * 65536 = 2621440 is a pure blue
  // of 40.
  screen.setPalette(0, 2621440);  // 0, 0, 40
  screen.setPalette(14, 12850);   // 50, 50, 0
  screen.setColor(14);
  screen.moveCursor(1, 1);
  screen.writeLine("Vextral terminal probe");
  screen.setColor(7);
  screen.moveCursor(3, 1);
  // Eight characters of text and the three codes 1, 176 and 219 make up the length of 11.
  screen.writeLine(std::string("glyphs: \x01\xb0\xdb", 11));
  screen.moveCursor(5, 1);
  screen.writeLine("keys:");
  screen.moveCursor(kKeysRow + kKeyRows + 1, 1);
  screen.writeLine("typed:");
}

void drawStartupScreen(TextScreen& screen) {
  screen.setColor(7);
  screen.moveCursor(1, 1);
  screen.writeLine("Vextral start-up screen");
  screen.setColor(8);
  screen.moveCursor(25, 1);
  screen.writeText("row 25");
}

}  // namespace

int main(int argc, char** argv) {
  bool startup = false;
  std::string pidFile;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--startup") {
      startup = true;
    } else if (argument.rfind("--pid-file=", 0) == 0) {
      // 11 is the length of "--pid-file=".
      pidFile = argument.substr(11);
    } else {
      std::cerr << "terminal_probe: unknown argument " << argument << '\n';
      return 2;
    }
  }

  // The terminal lives inside the try block, so it is destroyed before a handler below writes its
  // message to the standard error.
  try {
    vextral::Terminal terminal;
    TextScreen screen;
    if (startup) {
      drawStartupScreen(screen);
    } else {
      drawGraphicsScreen(screen);
    }
    vextral::EventWait events;
    vextral::FramePresenter frames{screen, terminal};
    frames.setPortLine("Port: probe at 0x378");
    vextral::Keyboard keyboard(frames, terminal, events);
    // The first present comes before the pid file is written, so whoever waits for that file looks
    // at the terminal after the screen was presented.
    keyboard.presentIfChanged();
    if (!pidFile.empty()) std::ofstream(pidFile) << ::getpid() << '\n';

    int received = 0;
    std::string typed;
    for (;;) {
      const KeyCode key = keyboard.pollKey();
      // An empty code means no key is there; the probe sleeps until one is, then polls again.
      if (key.empty()) {
        keyboard.waitUntilKeyWaiting();
        continue;
      }
      if (!startup) {
        // The grid holds 120 keys. Key 121 starts over at the first cell.
        const int slot = received++ % (kKeysPerRow * kKeyRows);
        screen.setColor(7);
        // Cells are 8 columns wide: slot 23 goes to row 6 + 2 = 8, column 1 + 3 * 8 = 25.
        screen.moveCursor(kKeysRow + slot / kKeysPerRow, 1 + slot % kKeysPerRow * 8);
        const std::string code = hex(key);
        // The padding wipes what an earlier round left in the cell: "41" written over "00:3B" gets
        // six blanks.
        screen.writeText(code + std::string(8 - code.size(), ' '));
        // Extended keys have two bytes and are left off the typed line, which shows characters.
        if (key.size() == 1) {
          typed += key;
          screen.moveCursor(kKeysRow + kKeyRows + 1, 8);
          screen.writeText(typed);
        }
      }
      // The commands run after the key was written to the grid, so a command key shows its code
      // like the others.
      if (key == "x") return 0;
      if (key == "c") screen.setPalette(7, 2634240);  // 0, 50, 40
      if (key == "s") std::this_thread::sleep_for(std::chrono::seconds(1));
      if (key == "p") frames.setPortLine("Port: second at 0x278");
      if (key == "b") keyboard.soundBell();
      if (key == "w") {
        screen.moveCursor(30, 1);
        screen.writeText("row 30 in use");
      }
      // abort() ends the process without running destructors, so unlike x it leaves with the
      // terminal object not torn down.
      if (key == "a") std::abort();
    }
  } catch (const vextral::ProgramExit& exit) {
    return exit.status;  // Ctrl+C while the terminal is too small
  } catch (const std::exception& error) {
    std::cerr << "terminal_probe: " << error.what() << '\n';
    return 1;
  }
}
