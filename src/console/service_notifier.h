#pragma once

#include <string>
#include <string_view>

namespace vextral {

// Tells the service manager how the service stands (sd_notify): when it is
// ready, what it is doing, that it is stopping. Nothing is sent where no
// manager listens (NOTIFY_SOCKET unset) or where the program was built
// without libsystemd.
class ServiceNotifier {
 public:
  // False when the program was built without libsystemd.
  static bool canNotify();

  // READY=1, the first time only.
  void ready();
  // STATUS=text, with any line break as a space (a break would start another
  // assignment); only when it differs from the last one sent.
  void status(std::string_view text);
  // STOPPING=1.
  void stopping();

 private:
  bool readySent_ = false;
  std::string status_;
};

}  // namespace vextral
