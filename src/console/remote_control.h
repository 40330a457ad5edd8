#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/event_wait.h"
#include "common/panel_command.h"
#include "console/client_log.h"
#include "console/remote_panel.h"
#include "remote/cat_session.h"
#include "remote/endpoint.h"
#include "remote/listen_address.h"
#include "remote/rig_frequency.h"

namespace vextral {

class Program;
class RigServer;

// The remote endpoints inside the program: each a transport with the
// sessions it makes for its clients and a label for the port line. Their
// descriptors are served in the program's one wait, their sessions see one
// panel, and the commands they park go to the command loop, which completes
// them; what they are doing is a line of text for the port line.
class RemoteControl final : public EventSource, public CommandSource {
 public:
  RemoteControl() = default;
  // The rig-control server where listen names an address, and the CAT
  // pseudo-terminal where cat names a path, as the model, before the program
  // exists, so that a run that cannot make them ends before anything is
  // shown; nothing, with the reason in error ("cannot listen on ..."), when
  // either cannot be made.
  static std::unique_ptr<RemoteControl> open(const std::optional<ListenAddress>& listen,
                                             const std::optional<std::filesystem::path>& cat, CatModel model,
                                             RigFrequency mapping, std::string& error);
  ~RemoteControl() override;
  RemoteControl(const RemoteControl&) = delete;
  RemoteControl& operator=(const RemoteControl&) = delete;

  // The panel every endpoint's sessions are made with.
  SessionPanel& panel() { return panel_; }
  // One more endpoint; its clients are taken in once attached.
  void addEndpoint(std::unique_ptr<Transport> transport, SessionFactory sessions, std::string label);

  // Serves the endpoints in the program's wait, with their commands carried
  // out by its command loop, from now on.
  void attach(Program& program);

  // "rigctl on 127.0.0.1:4532, 2 clients", and so for each endpoint.
  std::string status() const;
  // Called whenever status() changes.
  void onStatusChange(std::function<void()> listener) { statusChanged_ = std::move(listener); }
  // A line for each client that connects, leaves or is refused, and each
  // program that opens or closes another endpoint, through a ClientLog: for
  // a run without a screen, where the port line is not drawn again for them.
  void logClients(std::function<void(const std::string&)> write);
  // Each endpoint's label: "rigctl on 127.0.0.1:4532".
  std::vector<std::string> endpointLabels() const;
  // The rig-control server's address, with the port the system chose for
  // port 0; only when it listens.
  const ListenAddress& address() const;
  bool listens() const { return rigServer_ != nullptr; }

  void prepareWait(WaitSet& wait) override;
  void handleWake(const WaitSet& wait) override;

  std::optional<PanelCommand> takeCommand() override;
  void completeCommand(CommandOutcome outcome) override;

 private:
  struct Endpoint {
    std::unique_ptr<Transport> transport;
    SessionFactory sessions;
    std::string label;
    std::size_t clients = 0;  // as the log last saw them
    // Its descriptors as they went into the wait, and their slots.
    std::vector<pollfd> fds;
    std::vector<std::size_t> slots;
  };
  // The status changed; the log is told who came or went at the endpoint.
  void clientsChanged(std::size_t endpoint);

  Program* program_ = nullptr;
  RemotePanel panel_;
  std::vector<Endpoint> endpoints_;
  RigServer* rigServer_ = nullptr;
  Transport* taken_ = nullptr;  // whose command the loop carries out
  std::function<void()> statusChanged_;
  std::unique_ptr<ClientLog> log_;
};

// The port line with the endpoints' status after it, when there are any.
std::string portLineWithRemote(const std::string& portLine, const RemoteControl* remote);

}  // namespace vextral
