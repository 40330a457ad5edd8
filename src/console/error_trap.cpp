#include "console/error_trap.h"

#include "common/settings.h"
#include "ui/line_input.h"
#include "ui/text_screen.h"

namespace vextral {

// Every field but the attenuation falls back.
void applyDefaultSettings(Settings& settings) {
  settings.f = 10;
  settings.fi = 9;
  settings.fref = 100;
  settings.lptAddr = 888;
}

void recoverSettings(Settings& settings, TextScreen& screen, LineInput& input) {
  applyDefaultSettings(settings);
  screen.clearScreen();
  screen.setColor(8);
  screen.moveCursor(13, 25);
  screen.writeLine("DATAFILE NOT FOUND");
  screen.moveCursor(15, 25);
  screen.writeLine("Default values used");
  screen.moveCursor(17, 25);
  input.readNumber("Press any key.", NumberKind::Single);
  screen.setColor(7);
}

}  // namespace vextral
