/*
 * Runs a rigctld process for the life of an object. The constructor picks a free port, forks, and
 * polls until the port listens or the child exits; the destructor stops and reaps the child.
 * Failure to start does not throw, so a test must check ready() before it uses port().
 */
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_ports.h"

namespace vextral::test {

// rigctld on loopback only: as a proxy in front of the server, or serving
// the rig its arguments name ({"-m", "1"}: Hamlib's dummy rig).
class Rigctld {
 public:
  static constexpr const char* kProgram = "/usr/bin/rigctld";

  Rigctld(std::uint16_t rigPort, const std::filesystem::path& directory)
      : Rigctld({"-m", "2", "-r", "127.0.0.1:" + std::to_string(rigPort)}, directory) {}

  Rigctld(const std::vector<std::string>& rigArguments, const std::filesystem::path& directory) {
    for (int attempt = 0; attempt < 3 && !ready_; ++attempt) {
      port_ = static_cast<std::uint16_t>(freeLoopbackPort());
      std::vector<std::string> arguments{kProgram};
      arguments.insert(arguments.end(), rigArguments.begin(), rigArguments.end());
      arguments.insert(arguments.end(), {"-T", "127.0.0.1", "-t", std::to_string(port_)});
      std::vector<char*> argv;
      // These pointers lead into the strings of arguments, which must not change before the exec.
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      pid_ = ::fork();
      if (pid_ == 0) {
        if (::chdir(directory.c_str()) != 0) _exit(126);
        ::execv(kProgram, argv.data());
        // Leaves the child at once when the exec fails, without running the test's destructors;
        // the parent sees the exit and tries another port.
        _exit(127);
      }
      // Ready once it listens; gone if its port was taken after all.
      for (int tries = 0; tries < 400 && !ready_; ++tries) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        ready_ = listensOn(port_);
        if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
    }
  }
  ~Rigctld() {
    // A pid of -1 passed to kill would signal every process the user may reach.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Allows about 5 seconds for a normal end.
    for (int tries = 0; tries < 200 && ::waitpid(pid_, &status, WNOHANG) == 0; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // Gives 0 only while the child still runs; one already reaped gives -1 and is not signalled
    // again.
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
  }
  Rigctld(const Rigctld&) = delete;
  Rigctld& operator=(const Rigctld&) = delete;

  bool ready() const { return ready_; }
  std::uint16_t port() const { return port_; }

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
  bool ready_ = false;
};

}  // namespace vextral::test
