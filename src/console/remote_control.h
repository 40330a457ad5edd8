#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/client_log.h"
#include "console/remote_panel.h"
#include "remote/cat_terminal.h"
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
  // The rig-control server where listen names an address, and the CAT
  // pseudo-terminal where cat names a path; nothing, with the reason, when
  // either cannot be made.
  static std::unique_ptr<RemoteControl> open(const std::optional<ListenAddress>& listen,
                                             const std::optional<std::filesystem::path>& cat, CatModel model,
                                             RigFrequency mapping, std::string& error);
  // Serves the clients in the program's wait, with sets through its command
  // loop, from now on.
  void attach(Program& program);
  ~RemoteControl() override;
  RemoteControl(const RemoteControl&) = delete;
  RemoteControl& operator=(const RemoteControl&) = delete;

  // "rigctl on 127.0.0.1:4532, 2 clients; CAT on /run/user/1000/vextral-cat,
  // no client".
  std::string status() const;
  // Called whenever status() changes.
  void onStatusChange(std::function<void()> listener) { statusChanged_ = std::move(listener); }
  // A line for each client that connects, leaves or is refused, and each
  // program that opens or closes the CAT link, through a ClientLog: for a
  // run without a screen, where the port line is not drawn again for them.
  void logClients(std::function<void(const std::string&)> write);
  // With the port the system chose for port 0; only with the server.
  const ListenAddress& address() const { return server_->address(); }
  bool listens() const { return server_ != nullptr; }

  void prepareWait(WaitSet& wait) override;
  void handleWake(const WaitSet& wait) override;

 private:
  explicit RemoteControl(std::unique_ptr<RemotePanel> panel);

  Program* program_ = nullptr;
  std::unique_ptr<RemotePanel> panel_;
  std::unique_ptr<RigServer> server_;
  std::unique_ptr<CatTerminal> cat_;
  std::function<void()> statusChanged_;
  std::unique_ptr<ClientLog> log_;
  std::size_t catClients_ = 0;  // as the log last saw them
  // The server's descriptors as they went into the wait, and their slots.
  std::vector<pollfd> fds_;
  std::vector<std::size_t> slots_;
};

// The port line with the server's status after it, when there is a server.
std::string portLineWithRemote(const std::string& portLine, const RemoteControl* remote);

}  // namespace vextral
