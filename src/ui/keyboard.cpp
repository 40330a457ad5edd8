#include "ui/keyboard.h"

#include "ui/display.h"
#include "ui/text_screen.h"

namespace vextral {

Keyboard::Keyboard(const TextScreen& screen, Display& display, KeySource& keys, EventWait& events)
    : screen_(screen), display_(display), keys_(keys), events_(events) {}

KeyCode Keyboard::pollKey() {
  presentIfChanged();
  return keys_.poll().value_or(KeyCode{});
}

KeyCode Keyboard::waitKey() {
  for (;;) {
    presentIfChanged();
    if (auto key = keys_.poll()) return *key;
    events_.waitOnce(keys_);
  }
}

void Keyboard::waitUntilKeyWaiting() {
  presentIfChanged();
  events_.waitOnce(keys_);
}

void Keyboard::soundBell() { display_.bell(); }

void Keyboard::discardTypeahead() { keys_.discardPending(); }

bool Keyboard::isRedirected() const { return keys_.isRedirected() || display_.isRedirected(); }

void Keyboard::presentIfChanged() {
  if (screen_.revision() == presentedRevision_) return;
  display_.present(screen_);
  presentedRevision_ = screen_.revision();
}

std::string lastChar(const KeyCode& code) { return code.empty() ? std::string{} : code.substr(code.size() - 1); }

}  // namespace vextral
