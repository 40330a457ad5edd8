#pragma once

namespace vextral {

class Keyboard;
class TextScreen;

// Three pages of help, turned with Space or PgDn, left with Esc or F7. Writes
// in the colour that is current; changes no setting.
void showHelp(TextScreen& screen, Keyboard& keyboard);

}  // namespace vextral
