#include "ui/window/window_connection.h"

// Apart from the window's other code: Xlib's macros clash with ordinary names.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <atomic>

namespace vextral {

namespace {

std::atomic<bool> gLost{false};

#if defined(SDL_VIDEO_DRIVER_X11)
::Display* x11Display(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) return info.info.x11.display;
  return nullptr;
}

// Xlib says nothing of its own: the program says what happened as it ends.
int onConnectionError(::Display*) {
  gLost = true;
  return 0;
}

// Returning instead of exiting leaves the connection marked dead.
void onConnectionErrorExit(::Display*, void*) { gLost = true; }
#endif

}  // namespace

std::optional<int> windowConnectionFd(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (::Display* display = x11Display(window)) return ConnectionNumber(display);
#else
  (void)window;
#endif
  return std::nullopt;
}

void noteLostConnection(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (::Display* display = x11Display(window)) {
    XSetIOErrorHandler(onConnectionError);
    XSetIOErrorExitHandler(display, onConnectionErrorExit, nullptr);
  }
#else
  (void)window;
#endif
}

bool connectionLost() { return gLost; }

}  // namespace vextral
