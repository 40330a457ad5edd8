/*
 * Puts the frame presenter in front of the key source, so a changed frame is shown before keys are
 * polled or waited for.
 */
#include "ui/keyboard.h"

#include "ui/panel_frame.h"

namespace vextral {

Keyboard::Keyboard(FramePresenter& frames, KeySource& keys, EventWait& events)
    : frames_(frames), keys_(keys), events_(events) {}

KeyCode Keyboard::pollKey() {
  presentIfChanged();
  return keys_.poll().value_or(KeyCode{});
}

KeyCode Keyboard::waitKey() {
  for (;;) {
    // Repeated on each pass, since an event served by waitOnce may have changed the frame without
    // bringing a key.
    presentIfChanged();
    if (auto key = keys_.poll()) return *key;
    events_.waitOnce(keys_);
  }
}

void Keyboard::waitUntilKeyWaiting() {
  presentIfChanged();
  events_.waitOnce(keys_);
}

void Keyboard::soundBell() { frames_.ringBell(); }

void Keyboard::discardTypeahead() { keys_.discardPending(); }

bool Keyboard::isRedirected() const { return keys_.isRedirected() || frames_.isRedirected(); }

void Keyboard::presentIfChanged() { frames_.presentIfChanged(); }

// An extended key loses its leading 0: Up, "\0\x48", gives the same "H" as the typed letter.
std::string lastChar(const KeyCode& code) { return code.empty() ? std::string{} : code.substr(code.size() - 1); }

}  // namespace vextral
