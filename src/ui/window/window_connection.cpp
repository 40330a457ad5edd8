#include "ui/window/window_connection.h"

// Apart from the window's other code: Xlib's macros clash with ordinary names.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

namespace vextral {

std::optional<int> windowConnectionFd(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    return ConnectionNumber(info.info.x11.display);
  }
#else
  (void)window;
#endif
  return std::nullopt;
}

}  // namespace vextral
