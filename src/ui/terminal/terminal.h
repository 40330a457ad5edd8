#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

#include "ui/display.h"
#include "ui/key_source.h"
#include "ui/panel_frame.h"
#include "ui/terminal/terminal_colours.h"
#include "ui/terminal/terminal_frame.h"
#include "ui/terminal/terminal_type.h"
#include "ui/text_screen.h"

namespace vextral {

struct TerminalOptions {
  // The terminal device, for reading keys and for drawing; both usually
  // the same terminal. The descriptors stay the caller's.
  int inputFd = STDIN_FILENO;
  int outputFd = STDOUT_FILENO;
  // The terminal type to look up in terminfo; empty means $TERM.
  std::string type;
  // Whether the signals that end the process restore this terminal before
  // it dies. Only one terminal at a time can: the last one made.
  bool restoreOnSignals = true;
};

// The operator's text terminal as display and keyboard, through curses. It
// draws only the cells that changed since the last frame, one flush per
// frame, and reads keys as the PC keyboard's key codes, queued in order.
// While it exists the terminal is in raw mode on its alternate screen; it
// is restored when the Terminal goes, at exit, and on every signal that
// ends the process; after a stop (SIGSTOP, then SIGCONT) it is set up and
// drawn again. Where the terminal has no alternate screen it is left
// cleared. While the terminal is too small for the screen, the keys typed
// are dropped with the bell, except Ctrl+C, which ends the program without
// a save (ProgramExit, status 128 + SIGINT).
class Terminal final : public Display, public KeySource {
 public:
  // Throws std::runtime_error when the terminal type is unusable (the
  // message says why) or the descriptors are not a terminal.
  explicit Terminal(const TerminalOptions& options = {});
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Rings the frame's bells, then draws it.
  void present(const PanelFrame& frame) override;
  bool isRedirected() const override { return false; }
  bool showsScreen() const override { return !blind_; }

  std::optional<KeyCode> poll() override;
  bool keyWaiting() override;
  void prepareWait(WaitSet& wait) override;
  void handleWake(const WaitSet& wait) override;
  void discardPending() override;

  ColourMode colourMode() const { return colours_.mode(); }

 private:
  struct Curses;

  void render();
  void drawChangedCells(const TerminalFrame& frame);
  void loadRedefinedColours();
  // After the process was stopped and the shell had the terminal: makes the
  // next update set the terminal up again and draw it all. False when no
  // SIGCONT has come.
  bool setUpAgainAfterStop();
  // Moves what curses has read into the queue, without waiting; true when
  // it read anything.
  bool drainInput();
  // One result of curses' key reader; false when it had none.
  bool takeInput(int status, unsigned int value);
  void checkHangUp();

  std::unique_ptr<Curses> curses_;
  ColourMap colours_;
  // The frame last presented, drawn again when the terminal is resized.
  std::optional<PanelFrame> shown_;
  TerminalFrame drawn_;
  std::deque<KeyCode> keys_;
  bool inputEnded_ = false;
  bool unicode_ = false;
  bool blind_ = false;
  std::optional<std::size_t> inputSlot_;
};

}  // namespace vextral
