#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/remote_panel.h"
#include "remote/listen_address.h"
#include "remote/rig_frequency.h"
#include "remote/rig_server.h"
#include "ui/event_wait.h"

namespace vextral {

class Program;

// The rig-control server inside the program: its sockets are served in the
// program's one wait, its sets go through the command loop, and what it is
// doing is a line of text for the port line.
class RemoteControl final : public EventSource {
 public:
  // Listens at address, before the program exists, so that a run that cannot
  // listen ends before anything is shown; nothing, with the reason in error
  // ("cannot listen on ..."), when it cannot. No client is served before
  // attach().
  static std::unique_ptr<RemoteControl> listen(const ListenAddress& address, RigFrequency mapping,
                                               std::string& error);
  // Serves the clients in the program's wait, with sets through its command
  // loop, from now on.
  void attach(Program& program);
  ~RemoteControl() override;
  RemoteControl(const RemoteControl&) = delete;
  RemoteControl& operator=(const RemoteControl&) = delete;

  // "rigctl on 127.0.0.1:4532, 2 clients".
  std::string status() const;
  // Called whenever status() changes.
  void onStatusChange(std::function<void()> listener) { statusChanged_ = std::move(listener); }
  // Called for each client that connects, leaves or is refused, with its
  // address.
  void onClientEvent(std::function<void(RigServer::ClientEvent, const std::string&)> listener) {
    server_->setClientEvents(std::move(listener));
  }
  // With the port the system chose for port 0.
  const ListenAddress& address() const { return server_->address(); }

  void prepareWait(WaitSet& wait) override;
  void handleWake(const WaitSet& wait) override;

 private:
  RemoteControl(std::unique_ptr<RemotePanel> panel, std::unique_ptr<RigServer> server);

  Program* program_ = nullptr;
  std::unique_ptr<RemotePanel> panel_;
  std::unique_ptr<RigServer> server_;
  std::function<void()> statusChanged_;
  // The server's descriptors as they went into the wait, and their slots.
  std::vector<pollfd> fds_;
  std::vector<std::size_t> slots_;
};

// The port line with the server's status after it, when there is a server.
std::string portLineWithRemote(const std::string& portLine, const RemoteControl* remote);

}  // namespace vextral
