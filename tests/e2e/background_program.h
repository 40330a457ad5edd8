#pragma once

// The real program running headless in the background, for tests that talk
// to it from outside while it runs: its standard input is a pipe the test
// holds open (and types into), or a file, its standard output and error go
// to files.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/read_text.h"

namespace vextral::test {

class BackgroundProgram {
 public:
  // With input, standard input is that file (/dev/null) and nothing can be
  // typed.
  BackgroundProgram(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
                    const std::optional<std::filesystem::path>& input = std::nullopt)
      : outPath_(directory / "stdout.txt"), errPath_(directory / "stderr.txt") {
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (input) {
      ::close(in[0]);
      in[0] = ::open(input->c_str(), O_RDONLY | O_CLOEXEC);
      if (in[0] < 0) throw std::runtime_error("cannot open " + input->string());
    }
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      const int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out < 0 || err < 0 || ::chdir(directory.c_str()) != 0) _exit(126);
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out, STDOUT_FILENO);
      ::dup2(err, STDERR_FILENO);
      ::execv(argv[0], argv.data());
      _exit(127);
    }
    ::close(in[0]);
    input_ = in[1];
    if (input) closeInput();
  }

  ~BackgroundProgram() {
    closeInput();
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  pid_t pid() const { return pid_; }

  // Keys for the program, as a redirected input gives them.
  void type(const std::string& keys) {
    ::signal(SIGPIPE, SIG_IGN);
    if (::write(input_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      throw std::runtime_error("the program no longer reads its keys");
    }
  }

  void closeInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }

  std::string err() const { return readText(errPath_); }
  std::string out() const { return readText(outPath_); }

  // The first match of pattern's group 1 in standard error, once it is
  // there; nothing if it never comes within the limit.
  std::optional<std::string> waitForErr(const std::regex& pattern,
                                        std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const std::string text = err();
      std::smatch match;
      if (std::regex_search(text, match, pattern)) return match.size() > 1 ? match[1].str() : match[0].str();
      if (std::chrono::steady_clock::now() > deadline || exited()) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // The port the program's rig-control server listens on, from its status
  // line; 0 if it never says.
  int listeningPort() const {
    const auto port = waitForErr(std::regex("rigctl on 127\\.0\\.0\\.1:([0-9]+)"));
    return port ? std::stoi(*port) : 0;
  }

  // Waits for the end, a bounded time (then kills it): the exit status, or
  // 128 + the signal.
  int wait(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!exited()) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        status_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return *status_;
  }

 private:
  bool exited() const {
    if (status_) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }

  std::filesystem::path outPath_;
  std::filesystem::path errPath_;
  pid_t pid_ = -1;
  int input_ = -1;
  mutable std::optional<int> status_;
};

}  // namespace vextral::test
