#pragma once

#include <optional>

struct SDL_Window;

namespace vextral {

// The descriptor of the window's connection to its desktop, where its events
// arrive, when SDL's video driver has one to give (X11); nothing otherwise.
std::optional<int> windowConnectionFd(SDL_Window* window);

}  // namespace vextral
