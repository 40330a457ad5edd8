#pragma once

#include <string>

#include "common/event_wait.h"
#include "ui/key_source.h"

namespace vextral {

class FramePresenter;

// The keyboard as the screens use it. Whenever the program turns to the
// keyboard, a changed frame is shown first, so the display is drawn once per
// handled key or burst and never per character. Its waits are the program's
// one wait, made by the program and handed in: the other event sources
// registered there are served while it waits for a key.
class Keyboard {
 public:
  Keyboard(FramePresenter& frames, KeySource& keys, EventWait& events);

  // Returns at once: the oldest waiting key, or the empty code.
  KeyCode pollKey();
  // Waits for the next key.
  KeyCode waitKey();
  // Sleeps until a key is waiting or another source has had an event, so an
  // idle loop does not spin and still sees what the event changed.
  void waitUntilKeyWaiting();
  // Rung with the next frame.
  void soundBell();
  void discardTypeahead();
  bool isRedirected() const;  // keyboard or screen redirected

  void presentIfChanged();

 private:
  FramePresenter& frames_;
  KeySource& keys_;
  EventWait& events_;
};

// The last character of a key code, or the empty string for the empty code.
std::string lastChar(const KeyCode& code);

}  // namespace vextral
