// The desktop window as a loadable module: see ui/window_loader.h.
#include <cstdio>
#include <exception>

#include "ui/window/window_display.h"
#include "ui/window_module_api.h"

extern "C" {

__attribute__((visibility("default"))) void* vextralOpenWindow(int scale, vextral::Display** display,
                                                               vextral::KeySource** keys, char* reason,
                                                               std::size_t reasonSize) {
  try {
    vextral::WindowOptions options;
    options.scale = scale;
    // The handle handed back is this WindowDisplay pointer as void*, so closing has to cast it to
    // the same type.
    auto* window = new vextral::WindowDisplay(options);
    *display = window;
    *keys = window;
    return window;
  } catch (const std::exception& error) {
    // The text is copied because error ends with this handler; a message longer than reasonSize is
    // cut.
    std::snprintf(reason, reasonSize, "%s", error.what());
    return nullptr;
  }
}

// Expects a handle that vextralOpenWindow returned, once.
__attribute__((visibility("default"))) void vextralCloseWindow(void* window) {
  delete static_cast<vextral::WindowDisplay*>(window);
}
}
