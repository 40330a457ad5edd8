#pragma once

#include <optional>

struct SDL_Window;

namespace vextral {

// The descriptor of the window's connection to its desktop, where its events
// arrive, when SDL's video driver has one to give (X11); nothing otherwise.
std::optional<int> windowConnectionFd(SDL_Window* window);

// From now on a lost connection to the window's X server (the server ended
// or killed the client) no longer ends the process from inside Xlib, with
// Xlib's status and words: it is noted, and later calls on the dead
// connection return at once. Nothing where the window is no X11 one.
void noteLostConnection(SDL_Window* window);
// True once the connection has been lost.
bool connectionLost();

}  // namespace vextral
