#include "ui/window/window_display.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <numbers>

#include "common/program_error.h"
#include "common/signals.h"
#include "ui/text_screen.h"
#include "ui/window/screen_renderer.h"
#include "ui/window/window_connection.h"
#include "ui/window/window_keys.h"

namespace vextral {

namespace {

constexpr int kMaxAutoScale = 8;

constexpr int kToneFrequency = 800;
constexpr int kToneSampleRate = 22050;
constexpr auto kToneLength = std::chrono::milliseconds(150);
// The device is closed again once the tone has played out, so an idle
// program keeps no audio thread busy.
constexpr auto kAudioLinger = std::chrono::milliseconds(300);
constexpr auto kFlashLength = std::chrono::milliseconds(100);
// A video driver that gives no descriptor to wait on is looked at this often.
constexpr auto kUnwatchedPumpInterval = std::chrono::milliseconds(10);

std::string sdlError(std::string_view what) { return std::string(what) + ": " + SDL_GetError(); }

// The largest whole factor at which the window fits the desktop's usable area.
int fittingScale() {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  const int scale = std::min(usable.w / kCanvasWidth, usable.h / kCanvasHeight);
  return std::clamp(scale, 1, kMaxAutoScale);
}

std::vector<std::int16_t> makeTone(int sampleRate) {
  const auto count = static_cast<std::size_t>(sampleRate * kToneLength.count() / 1000);
  const std::size_t fade = count / 10;
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Fading in and out keeps the tone from clicking.
    const double envelope =
        std::min({1.0, double(i) / double(fade), double(count - i) / double(fade)});
    const double phase = 2 * std::numbers::pi * kToneFrequency * double(i) / sampleRate;
    samples[i] = static_cast<std::int16_t>(8000 * envelope * std::sin(phase));
  }
  return samples;
}

// Wayland's client library complains on standard error when it has no
// runtime directory to find a desktop in; then there is none to find, and
// X alone is asked.
bool waylandReachable() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (display != nullptr && display[0] == '/') return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime != nullptr && runtime[0] != '\0';
}

// ALSA, which SDL tries for sound, prints its configuration errors (eight
// lines where there is no sound card) unless told where else to put them.
// The library is SDL's, so it is looked up, not linked.
void silentAlsaError(const char*, int, const char*, int, const char*, ...) {}

class QuietAlsa {
 public:
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);

  QuietAlsa() {
    library_ = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (library_ == nullptr) return;
    setHandler_ = reinterpret_cast<SetHandler>(dlsym(library_, "snd_lib_error_set_handler"));
    if (setHandler_ != nullptr) setHandler_(silentAlsaError);
  }
  ~QuietAlsa() {
    if (setHandler_ != nullptr) setHandler_(nullptr);  // ALSA's own again
    if (library_ != nullptr) dlclose(library_);
  }
  QuietAlsa(const QuietAlsa&) = delete;
  QuietAlsa& operator=(const QuietAlsa&) = delete;

 private:
  void* library_ = nullptr;
  SetHandler setHandler_ = nullptr;
};

CodePageGlyphs glyphsFrom(const std::vector<std::string>& fontPaths) {
  try {
    return loadCodePageGlyphs(fontPaths);
  } catch (const FontError& e) {
    throw WindowUnavailable(e.what());
  }
}

}  // namespace

WindowDisplay::VideoSession::VideoSession() {
  // Threads that SDL and the drivers behind it start (a software renderer's
  // workers, audio) keep signals blocked: a termination signal then always
  // goes to the program's own thread, whose wait it must end, and never to
  // a worker while that thread holds it back for a moment.
  const signals::Deferred forThreads;
  SDL_SetHint(SDL_HINT_APP_NAME, "Vextral");
  // A front panel left running for hours should not keep the desktop awake.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (std::getenv("SDL_VIDEODRIVER") == nullptr && !waylandReachable()) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') {
      throw WindowUnavailable("Cannot open a window: no desktop (DISPLAY is not set)");
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) throw WindowUnavailable(sdlError("Cannot open a window"));
  // Without a desktop SDL falls back to drivers that draw where nobody sees
  // it (the console's frame buffer, off screen): the program would seem to
  // hang. Only a driver asked for by name is taken without a desktop.
  const std::string_view driver = SDL_GetCurrentVideoDriver();
  if (std::getenv("SDL_VIDEODRIVER") == nullptr && driver != "x11" && driver != "wayland") {
    SDL_Quit();
    throw WindowUnavailable("Cannot open a window: no desktop (only the " + std::string(driver) + " video driver)");
  }
}

WindowDisplay::VideoSession::~VideoSession() {
  if (!connectionLost()) SDL_Quit();
}

WindowDisplay::WindowDisplay(const WindowOptions& options)
    : glyphs_(glyphsFrom(options.fontPaths)),
      window_(nullptr, SDL_DestroyWindow),
      renderer_(nullptr, SDL_DestroyRenderer),
      texture_(nullptr, SDL_DestroyTexture),
      canvas_(kCanvasPixels, 0xFF000000),
      flashCanvas_(kCanvasPixels) {
  const signals::Deferred forThreads;  // as in VideoSession
  scale_ = options.scale > 0 ? options.scale : fittingScale();
  window_.reset(SDL_CreateWindow("Vextral", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 kCanvasWidth * scale_, kCanvasHeight * scale_,
                                 SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN));
  if (!window_) throw WindowUnavailable(sdlError("Cannot open a window"));
  // The picture is small and changes only with a key: drawing it in software
  // costs little, works on any X server, remote ones included, and loads no
  // GPU driver.
  renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
  if (!renderer_) throw WindowUnavailable(sdlError("Cannot draw in the window"));
  texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                   SDL_TEXTUREACCESS_STREAMING, kCanvasWidth, kCanvasHeight));
  if (!texture_) throw WindowUnavailable(sdlError("Cannot draw in the window"));
  // Whole factors only, whatever size the window is given: pixels stay sharp.
  SDL_RenderSetLogicalSize(renderer_.get(), kCanvasWidth, kCanvasHeight);
  SDL_RenderSetIntegerScale(renderer_.get(), SDL_TRUE);
  SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeNearest);
  // Shown only now: making the renderer may replace the window by another
  // one (SDL does so for a window drawn through a texture), and the desktop
  // is to see just the one that stays.
  SDL_ShowWindow(window_.get());
  SDL_StartTextInput();
  connectionFd_ = windowConnectionFd(window_.get());
  noteLostConnection(window_.get());

  renderStatusLine("", glyphs_, canvas_);
  renderChipView("", glyphs_, canvas_);
  draw();
}

WindowDisplay::~WindowDisplay() {
  closeAudio();
  if (connectionLost()) {
    // On a dead connection Xlib would wait for ever for the server to confirm
    // the window's end; the process ends just after, and takes it all.
    texture_.release();
    renderer_.release();
    window_.release();
  }
}

void WindowDisplay::present(const PanelFrame& frame) {
  // Only the parts that changed are rendered again, and the whole frame goes
  // to the screen at once.
  bool changed = false;
  if (!presented_ || frame.grid.revision() != presented_->grid || frame.grid.mode() != presented_->mode) {
    renderScreen(frame.grid, glyphs_, canvas_);
    changed = true;
  }
  const std::string status = frame.statusLine();
  if (!presented_ || status != presented_->status) {
    renderStatusLine(status, glyphs_, canvas_);
    changed = true;
  }
  if (!presented_ || frame.chipView != presented_->chipView) {
    renderChipView(frame.chipView, glyphs_, canvas_);
    changed = true;
  }
  presented_ = Shown{frame.grid.revision(), frame.grid.mode(), status, frame.chipView};
  if (frame.bells > 0) ring();
  if (changed || flashEnd_) draw();
}

void WindowDisplay::ring() {
  if (openAudio()) {
    // Bells rung while a tone still plays add nothing, so a burst of them
    // does not leave seconds of beeping behind.
    if (SDL_GetQueuedAudioSize(audioDevice_) == 0) {
      SDL_QueueAudio(audioDevice_, tone_.data(),
                     static_cast<std::uint32_t>(tone_.size() * sizeof(std::int16_t)));
    }
    audioCloseAt_ = Clock::now() + kToneLength + kAudioLinger;
    return;
  }
  flashEnd_ = Clock::now() + kFlashLength;
}

bool WindowDisplay::openAudio() {
  if (audioDevice_ != 0) return true;
  if (audioUnavailable_) return false;
  const signals::Deferred forThreads;  // as in VideoSession: the audio thread
  const QuietAlsa quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    SDL_AudioSpec wanted{};
    wanted.freq = kToneSampleRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 512;
    SDL_AudioSpec obtained{};
    audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained,
                                       SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (audioDevice_ != 0) {
      tone_ = makeTone(obtained.freq);
      SDL_PauseAudioDevice(audioDevice_, 0);
      return true;
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  audioUnavailable_ = true;
  std::cerr << "vextral: no sound device; the bell flashes the port line\n";
  return false;
}

void WindowDisplay::closeAudio() {
  if (audioDevice_ == 0) return;
  SDL_CloseAudioDevice(audioDevice_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  audioDevice_ = 0;
  audioCloseAt_.reset();
}

std::optional<KeyCode> WindowDisplay::poll() {
  pumpEvents();
  if (closeRequested_) throw CloseRequested();
  if (keys_.empty()) return std::nullopt;
  KeyCode key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

bool WindowDisplay::keyWaiting() {
  // Pumping also sends what was drawn and reads what the connection holds,
  // so the wait sleeps with nothing left in SDL's or Xlib's queue.
  pumpEvents();
  return !keys_.empty() || closeRequested_;
}

void WindowDisplay::prepareWait(WaitSet& wait) {
  if (connectionFd_) {
    wait.watch(*connectionFd_, POLLIN);
  } else {
    wait.wakeBy(Clock::now() + kUnwatchedPumpInterval);
  }
  if (const auto chore = nextHousekeeping()) wait.wakeBy(*chore);
}

void WindowDisplay::handleWake(const WaitSet&) { pumpEvents(); }

void WindowDisplay::discardPending() {
  pumpEvents();
  keys_.clear();
}

void WindowDisplay::pumpEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle(event);
  housekeeping();
  if (connectionLost()) {
    // As a terminal's hang-up ends the program: nothing saved, 128 + SIGHUP.
    if (!lossSaid_) {
      const char* display = std::getenv("DISPLAY");
      std::cerr << "vextral: the window's connection to its X server" << (display != nullptr ? std::string(" ") + display : "")
                << " was lost; ending without saving\n";
      lossSaid_ = true;
    }
    throw ProgramExit{128 + SIGHUP};
  }
}

void WindowDisplay::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      // Closing means now: keys typed ahead of it are not acted on.
      closeRequested_ = true;
      keys_.clear();
      break;
    case SDL_KEYDOWN:
      if (const auto key = keyCodeOfKeyPress(event.key.keysym.sym, event.key.keysym.mod)) {
        keys_.push_back(*key);
      }
      break;
    case SDL_TEXTINPUT:
      for (KeyCode& key : keyCodesOfText(event.text.text)) keys_.push_back(std::move(key));
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
          event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        draw();
      }
      break;
    default:
      break;
  }
}

void WindowDisplay::housekeeping() {
  const Clock::time_point now = Clock::now();
  if (flashEnd_ && now >= *flashEnd_) {
    flashEnd_.reset();
    draw();
  }
  if (audioCloseAt_ && now >= *audioCloseAt_ && SDL_GetQueuedAudioSize(audioDevice_) == 0) {
    closeAudio();
  }
}

std::optional<WindowDisplay::Clock::time_point> WindowDisplay::nextHousekeeping() const {
  if (flashEnd_ && audioCloseAt_) return std::min(*flashEnd_, *audioCloseAt_);
  return flashEnd_ ? flashEnd_ : audioCloseAt_;
}

void WindowDisplay::draw() {
  shown_ = &canvas_;
  if (flashEnd_) {
    // Only the port strip is inverted: the whole picture inverted would
    // turn its dark blue into a glaring yellow.
    std::copy(canvas_.begin(), canvas_.end(), flashCanvas_.begin());
    const auto strip = flashCanvas_.begin() + std::ptrdiff_t{kPictureHeight} * kCanvasWidth;
    std::transform(strip, strip + std::ptrdiff_t{kStatusHeight} * kCanvasWidth, strip,
                   [](std::uint32_t argb) { return argb ^ 0x00FFFFFF; });
    shown_ = &flashCanvas_;
  }
  SDL_UpdateTexture(texture_.get(), nullptr, shown_->data(), kCanvasWidth * sizeof(std::uint32_t));
  SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
  SDL_RenderClear(renderer_.get());
  SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr);
  SDL_RenderPresent(renderer_.get());
  ++framesDrawn_;
}

}  // namespace vextral
