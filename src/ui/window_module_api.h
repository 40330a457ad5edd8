#pragma once

#include <cstddef>

// What the window module exports, by these unmangled names.
namespace vextral {
class Display;
class KeySource;
}  // namespace vextral

extern "C" {
// Opens a window magnified by scale (0: as large as fits). Returns its handle
// and sets display and keys, or returns null with the reason in reason.
using VextralOpenWindow = void* (*)(int scale, vextral::Display** display, vextral::KeySource** keys,
                                    char* reason, std::size_t reasonSize);
using VextralCloseWindow = void (*)(void* window);
}

#define VEXTRAL_OPEN_WINDOW_SYMBOL "vextralOpenWindow"
#define VEXTRAL_CLOSE_WINDOW_SYMBOL "vextralCloseWindow"
