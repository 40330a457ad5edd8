#include "ui/window_loader.h"

#include <dlfcn.h>

#include <array>
#include <filesystem>
#include <system_error>

#include "ui/window_module_api.h"

namespace vextral {

#ifdef VEXTRAL_WINDOW_MODULE

namespace {

constexpr const char* kModuleName = "vextral-window.so";

// Beside the program in the build tree, or in the installed library folder.
// Only these two places: the module runs with the program's rights.
std::array<std::filesystem::path, 2> modulePaths() {
  std::error_code error;
  const auto programDir = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
  return {programDir / kModuleName, programDir / VEXTRAL_MODULE_DIR_FROM_BIN / kModuleName};
}

}  // namespace

std::unique_ptr<LoadedWindow> LoadedWindow::open(int scale, std::string& whyNot) {
  void* module = nullptr;
  std::string tried;
  for (const auto& path : modulePaths()) {
    module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module != nullptr) break;
    tried += (tried.empty() ? "" : "; ") + std::string(dlerror());
  }
  if (module == nullptr) {
    whyNot = "the window module cannot be loaded (" + tried + ")";
    return nullptr;
  }
  const auto openWindow = reinterpret_cast<VextralOpenWindow>(dlsym(module, VEXTRAL_OPEN_WINDOW_SYMBOL));
  const auto closeWindow = reinterpret_cast<VextralCloseWindow>(dlsym(module, VEXTRAL_CLOSE_WINDOW_SYMBOL));
  if (openWindow == nullptr || closeWindow == nullptr) {
    whyNot = "the window module is not this program's";
    return nullptr;
  }
  Display* display = nullptr;
  KeySource* keys = nullptr;
  std::array<char, 1024> reason{};
  void* window = openWindow(scale, &display, &keys, reason.data(), reason.size());
  if (window == nullptr) {
    whyNot = reason.data();
    return nullptr;
  }
  // The module stays loaded until the process ends: the libraries behind SDL
  // may leave exit handlers of their own in it.
  return std::unique_ptr<LoadedWindow>(new LoadedWindow(window, display, keys, closeWindow));
}

#else

// Built without SDL2: there is no module to load.
std::unique_ptr<LoadedWindow> LoadedWindow::open(int, std::string& whyNot) {
  whyNot = "this build has no window display";
  return nullptr;
}

#endif

LoadedWindow::~LoadedWindow() { close_(window_); }

}  // namespace vextral
