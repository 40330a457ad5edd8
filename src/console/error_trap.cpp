/*
 * Puts the settings back after the first error, unless the kind keeps them, and for a run with an
 * operator reports it on a cleared screen and waits. The settings change before anything is drawn.
 */
#include "console/error_trap.h"

#include "common/settings.h"
#include "link/programming_check.h"
#include "ui/line_input.h"
#include "ui/text_screen.h"

namespace vextral {

void applyRecovery(Settings& settings, Recovery kind) {
  if (kind == Recovery::keepValues) return;
  // Every field but the attenuation falls back; the attenuation only where
  // it would fault again.
  settings.f = 10;
  settings.fi = 9;
  settings.fref = 100;
  settings.lptAddr = 888;
  // Checked last, so the attenuation is judged beside the defaults it will run with.
  if (programmingFault(settings, true) == ProgrammingFault::attenuation) settings.att = 0;
}

void recoverSettings(Settings& settings, Recovery kind, TextScreen& screen, LineInput& input) {
  applyRecovery(settings, kind);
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
