#pragma once

// A real terminal for whole-program tests: a detached tmux session on a
// private server, whose pane runs the program. Keys are typed with
// send-keys and the screen is read with capture-pane.

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/read_text.h"

namespace vextral::test {

// The text as one word for sh, whatever it holds.
inline std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// The command's standard output; whether it ended with status 0 in
// succeeded, if asked.
inline std::string runCommand(const std::string& command, bool* succeeded = nullptr) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  std::string out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = ::pclose(pipe);
  if (succeeded != nullptr) *succeeded = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return out;
}

class TmuxSession {
 public:
  // Starts command (run by sh) in a pane of columns x rows whose TERM is
  // tmux-256color; the session's own directory is free for its files.
  TmuxSession(const std::string& command, int columns, int rows) {
    // The directory's name is new on this machine, and so is the server's:
    // a name made of the process id alone may be the one of an earlier test
    // whose server outlived it, and the session would then land on that one.
    std::string directory = (std::filesystem::temp_directory_path() / "vextral-e2e-XXXXXX").string();
    if (::mkdtemp(directory.data()) == nullptr) throw std::runtime_error("cannot make " + directory);
    directory_ = directory;
    socket_ = directory_.filename().string();
    std::ofstream(directory_ / "tmux.conf") << "set -g default-terminal tmux-256color\n"
                                            << "set -g status off\n"
                                            << "set -g remain-on-exit on\n";
    bool started = false;
    const std::string said = runCommand(
        tmuxCommand("new-session -d -s probe -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
                    " -c " + shellQuoted(directory_.string()) + " " + shellQuoted(command)) +
            " 2>&1",
        &started);
    if (!started) {
      std::error_code ignored;
      std::filesystem::remove_all(directory_, ignored);
      throw std::runtime_error("tmux did not start the session: " + said);
    }
  }

  ~TmuxSession() {
    tmux("kill-server");
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  const std::filesystem::path& directory() const { return directory_; }

  // The pane's text, one line per row; with escapes, its colours as SGR.
  std::string capture(bool escapes = false) const {
    return tmux(std::string("capture-pane -p -t probe") + (escapes ? " -e" : ""));
  }

  std::vector<std::string> lines(bool escapes = false) const {
    std::vector<std::string> out;
    std::istringstream in(capture(escapes));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  // Keys by tmux's names (F1, C-Left, BSpace, ...), typed in one go.
  void sendKeys(const std::vector<std::string>& keys) const {
    std::string command = "send-keys -t probe";
    for (const std::string& key : keys) command += " " + shellQuoted(key);
    tmux(command);
  }

  // Text typed character by character, as UTF-8.
  void typeText(const std::string& text) const { tmux("send-keys -t probe -l " + shellQuoted(text)); }

  void resize(int columns, int rows) const {
    tmux("resize-window -t probe -x " + std::to_string(columns) + " -y " + std::to_string(rows));
  }

  // Polls the pane until the condition holds; false if it never does.
  bool waitFor(const std::function<bool(const std::vector<std::string>&)>& condition, bool escapes = false,
               std::chrono::seconds timeout = std::chrono::seconds(20)) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (condition(lines(escapes))) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  bool waitForText(const std::string& text, bool escapes = false) const {
    return waitFor(
        [&](const std::vector<std::string>& lines) {
          for (const std::string& line : lines) {
            if (line.find(text) != std::string::npos) return true;
          }
          return false;
        },
        escapes);
  }

  // Waits until the pane has rung the terminal's bell; false if it never does.
  bool waitForBell() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      if (tmux("display -p -t probe '#{window_bell_flag}'").rfind('1', 0) == 0) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // A file the command writes in the session's directory, once it is there
  // and complete (ends with a newline).
  std::string waitForFile(const std::string& name) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      const std::string text = readText(directory_ / name);
      if (!text.empty() && text.back() == '\n') return text;
      if (std::chrono::steady_clock::now() > deadline) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

 private:
  std::string tmuxCommand(const std::string& arguments) const {
    return "env LC_ALL=C.UTF-8 tmux -u -L " + socket_ + " -f " + shellQuoted((directory_ / "tmux.conf").string()) +
           " " + arguments;
  }
  std::string tmux(const std::string& arguments) const { return runCommand(tmuxCommand(arguments) + " 2>/dev/null"); }

  std::string socket_;
  std::filesystem::path directory_;
};

}  // namespace vextral::test
