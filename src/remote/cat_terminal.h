#pragma once

#include <poll.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "remote/endpoint.h"

namespace vextral {

// The CAT transport: a pseudo-terminal that programs open as a serial port,
// by a symbolic link to its device. Single-threaded and non-blocking, served
// in the program's one wait like the rigctld server. The line has one
// session, made when sessions are first served: the programs that open it
// in turn share it, as they would share a rig's serial port.
//
// The terminal's own side is kept open, so a program closing it never makes
// the device report a hang-up; with no program there, nothing wakes. Who has
// it open is seen by inotify on the device. When the last program closes it,
// what it wrote is still carried out, but a command it left unfinished and
// the replies it left unread are dropped, and the line is set back to raw.
class CatTerminal final : public Transport {
 public:
  struct Open;
  // Opens the pseudo-terminal and links path to it, atomically: a temporary
  // name, then a rename over path. Refused when path's directory is writable
  // by every user, or path is anything but a link to a pseudo-terminal
  // device that this user made (what an earlier run leaves behind).
  static Open open(const std::filesystem::path& path);

  // Removes the link, unless it no longer leads here.
  ~CatTerminal() override;
  CatTerminal(const CatTerminal&) = delete;
  CatTerminal& operator=(const CatTerminal&) = delete;

  void serveSessions(SessionFactory sessions) override;
  void pollFds(std::vector<pollfd>& fds) const override;
  void onReady(const std::vector<pollfd>& fds) override;
  bool hasWork() const override;
  // Programs that have the device open now.
  std::size_t clientCount() const override { return clients_; }
  void setClientsChanged(std::function<void()> callback) override { clientsChanged_ = std::move(callback); }

  std::optional<PanelCommand> takeCommand() override;
  void completeCommand(CommandOutcome outcome) override;

  const std::filesystem::path& path() const { return path_; }
  const std::string& device() const { return device_; }

 private:
  CatTerminal(int master, int slave, int watch, std::filesystem::path path, std::string device);
  void readInput();
  void readOpensAndCloses();
  void writeReplies();
  void dropUnread();

  int master_;
  int slave_;  // held so that closes by programs leave the line up
  int watch_;  // inotify on the device
  std::filesystem::path path_;
  std::string device_;
  std::unique_ptr<Session> session_;  // none until sessions are served
  std::string unsent_;
  std::size_t clients_ = 0;
  std::function<void()> clientsChanged_;
};

struct CatTerminal::Open {
  std::unique_ptr<CatTerminal> terminal;  // empty when it could not open
  std::string error;                      // "cannot make PATH: why"
};

// $XDG_RUNTIME_DIR/vextral-cat; empty when that is not set.
std::filesystem::path defaultCatPath();

}  // namespace vextral
