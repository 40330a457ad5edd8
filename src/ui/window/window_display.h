#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ui/display.h"
#include "ui/key_source.h"
#include "ui/panel_frame.h"
#include "ui/window/psf_font.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace vextral {

// The window cannot be opened: no desktop to show it on, or no usable font.
// The message says why; the program then uses the terminal.
class WindowUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct WindowOptions {
  // The whole factor the picture is magnified by; 0 for the largest that
  // fits the desktop.
  int scale = 0;
  std::vector<std::string> fontPaths = standardFontPaths();
};

// The screen in a desktop window, drawn as the PC display would show it, and
// the window's keys as the keyboard would give them. Closing the window, or
// SIGTERM or SIGINT to the program, is a close request (see CloseRequested).
// The wait sleeps on the window's connection to the desktop, so an idle
// window wakes only for its own events.
class WindowDisplay final : public Display, public KeySource {
 public:
  explicit WindowDisplay(const WindowOptions& options = {});
  ~WindowDisplay() override;
  WindowDisplay(const WindowDisplay&) = delete;
  WindowDisplay& operator=(const WindowDisplay&) = delete;

  // Draws what has changed since the last frame. A bell is a short tone, or
  // where there is no sound a brief inversion of the port strip (saying so
  // once on standard error).
  void present(const PanelFrame& frame) override;
  bool isRedirected() const override { return false; }

  std::optional<KeyCode> poll() override;
  bool keyWaiting() override;
  void prepareWait(WaitSet& wait) override;
  void handleWake(const WaitSet& wait) override;
  void discardPending() override;

  int scale() const { return scale_; }
  // The picture and the strips below it as last drawn, flash included,
  // kCanvasWidth pixels a row.
  std::span<const std::uint32_t> shownPixels() const { return *shown_; }
  // How many frames have gone to the screen.
  std::uint64_t framesDrawn() const { return framesDrawn_; }

 private:
  using Clock = std::chrono::steady_clock;

  // SDL's video, started before the window and ended after it (but left as
  // it is once the connection to the X server is lost).
  struct VideoSession {
    VideoSession();
    ~VideoSession();
    VideoSession(const VideoSession&) = delete;
    VideoSession& operator=(const VideoSession&) = delete;
  };

  void pumpEvents();
  void handle(const SDL_Event& event);
  void housekeeping();
  std::optional<Clock::time_point> nextHousekeeping() const;
  void draw();
  void ring();
  bool openAudio();
  void closeAudio();

  CodePageGlyphs glyphs_;
  VideoSession video_;
  int scale_ = 1;
  std::unique_ptr<SDL_Window, void (*)(SDL_Window*)> window_;
  std::unique_ptr<SDL_Renderer, void (*)(SDL_Renderer*)> renderer_;
  std::unique_ptr<SDL_Texture, void (*)(SDL_Texture*)> texture_;
  std::vector<std::uint32_t> canvas_;
  std::vector<std::uint32_t> flashCanvas_;
  const std::vector<std::uint32_t>* shown_ = &canvas_;
  // What the canvas holds of the frame last presented.
  struct Shown {
    std::uint64_t grid;
    ScreenMode mode;
    std::string status;
    std::string chipView;
  };
  std::optional<Shown> presented_;
  std::uint64_t framesDrawn_ = 0;

  std::deque<KeyCode> keys_;
  bool closeRequested_ = false;
  bool lossSaid_ = false;
  // Where the window's events arrive, when the video driver tells.
  std::optional<int> connectionFd_;

  std::optional<Clock::time_point> flashEnd_;
  std::uint32_t audioDevice_ = 0;
  bool audioUnavailable_ = false;
  std::vector<std::int16_t> tone_;
  std::optional<Clock::time_point> audioCloseAt_;
};

}  // namespace vextral
