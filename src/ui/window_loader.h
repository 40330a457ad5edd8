#pragma once

#include <memory>
#include <string>

namespace vextral {

class Display;
class KeySource;

// The desktop window lives in a module of its own, loaded only for
// --window: a terminal run then maps neither SDL nor the many libraries
// behind it, which would double its start time and its memory.
class LoadedWindow {
 public:
  // The window, or nullptr with the reason in whyNot (always so in a build
  // without the window display).
  static std::unique_ptr<LoadedWindow> open(int scale, std::string& whyNot);
  ~LoadedWindow();
  LoadedWindow(const LoadedWindow&) = delete;
  LoadedWindow& operator=(const LoadedWindow&) = delete;

  Display& display() { return *display_; }
  KeySource& keys() { return *keys_; }

 private:
  using CloseFunction = void (*)(void*);
  LoadedWindow(void* window, Display* display, KeySource* keys, CloseFunction close)
      : window_(window), display_(display), keys_(keys), close_(close) {}

  void* window_;
  Display* display_;
  KeySource* keys_;
  CloseFunction close_;
};

}  // namespace vextral
