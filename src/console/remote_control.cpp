/*
 * Connects the remote endpoints to the program. open() makes their transports before the program
 * exists, and attach() starts serving them. From then on prepareWait() and handleWake() carry
 * descriptors between the transports and the program's one wait, while takeCommand() and
 * completeCommand() pass one command at a time to the command loop and its outcome back to the
 * transport it came from. Client changes reach the log and the status listener through callbacks.
 */
#include "console/remote_control.h"

#include "console/program.h"
#include "remote/cat_terminal.h"
#include "remote/rig_server.h"
#include "remote/rig_session.h"

namespace vextral {

std::unique_ptr<RemoteControl> RemoteControl::open(const std::optional<ListenAddress>& listen,
                                                   const std::optional<std::filesystem::path>& cat, CatModel model,
                                                   RigFrequency mapping, std::string& error) {
  // Made first and kept on the heap, because the endpoint callbacks capture its address. On a
  // failure below, returning nullptr destroys it together with any endpoint already added.
  auto remote = std::make_unique<RemoteControl>();
  if (listen) {
    RigServer::Start started = RigServer::listen(*listen);
    if (!started.server) {
      error = started.error;
      return nullptr;
    }
    // Borrowed before the move below; the endpoint entry owns the server.
    remote->rigServer_ = started.server.get();
    const std::string label = "rigctl on " + formatListenAddress(started.server->address());
    remote->addEndpoint(std::move(started.server), rigSessions(remote->panel(), mapping), label);
  }
  if (cat) {
    CatTerminal::Open opened = CatTerminal::open(*cat);
    if (!opened.terminal) {
      error = opened.error;
      return nullptr;
    }
    const std::string label = "CAT on " + cat->string();
    remote->addEndpoint(std::move(opened.terminal), catSessions(remote->panel(), mapping, model), label);
  }
  return remote;
}

void RemoteControl::addEndpoint(std::unique_ptr<Transport> transport, SessionFactory sessions, std::string label) {
  // The index is the place push_back is about to fill, 0 for the first endpoint. A pointer to the
  // entry would not survive the vector growing.
  transport->setClientsChanged([this, endpoint = endpoints_.size()] { clientsChanged(endpoint); });
  // Before attach() there is no program behind the panel, so serving is left to attach().
  if (program_ != nullptr) transport->serveSessions(sessions);
  endpoints_.push_back(Endpoint{std::move(transport), std::move(sessions), std::move(label), 0, {}, {}});
}

void RemoteControl::clientsChanged(std::size_t index) {
  Endpoint& endpoint = endpoints_[index];
  const std::size_t clients = endpoint.transport->clientCount();
  // The rig-control server tells of its clients itself, with their addresses.
  if (log_ && endpoint.transport.get() != rigServer_ && clients != endpoint.clients) {
    log_->add(endpoint.label + (clients > endpoint.clients ? " opened" : " closed") + " by a program");
  }
  // Kept up to date without a log as well, so a log added later compares with the right count.
  endpoint.clients = clients;
  if (statusChanged_) statusChanged_();
}

void RemoteControl::logClients(std::function<void(const std::string&)> write) {
  log_ = std::make_unique<ClientLog>(std::move(write));
  if (rigServer_ == nullptr) return;
  rigServer_->setClientEvents([this](RigServer::ClientEvent event, const std::string& address) {
    const char* what = event == RigServer::ClientEvent::Connected ? " connected"
                       : event == RigServer::ClientEvent::Left    ? " left"
                                                                   : " refused: no place left";
    log_->add("rigctl client " + address + what);
  });
}

void RemoteControl::attach(Program& program) {
  program_ = &program;
  // The panel needs its program before any session is served, because its getters read the
  // settings through that pointer.
  panel_.attach(program);
  for (Endpoint& endpoint : endpoints_) endpoint.transport->serveSessions(endpoint.sessions);
  program_->events().add(*this);
  program_->commandLoop().takeCommandsFrom(*this);
}

// Once attached, the program has to outlive this object, as its wait and command loop are told
// here to let go of it.
RemoteControl::~RemoteControl() {
  if (program_ == nullptr) return;
  program_->events().remove(*this);
  program_->commandLoop().takeCommandsFrom(nullptr);
}

const ListenAddress& RemoteControl::address() const { return rigServer_->address(); }

std::vector<std::string> RemoteControl::endpointLabels() const {
  std::vector<std::string> labels;
  for (const Endpoint& endpoint : endpoints_) labels.push_back(endpoint.label);
  return labels;
}

std::string RemoteControl::status() const {
  std::string text;
  for (const Endpoint& endpoint : endpoints_) {
    const std::size_t clients = endpoint.transport->clientCount();
    const std::string count = clients == 0   ? "no client"
                              : clients == 1 ? "1 client"
                                             : std::to_string(clients) + " clients";
    if (!text.empty()) text += "; ";
    text += endpoint.label + ", " + count;
  }
  return text;
}

void RemoteControl::prepareWait(WaitSet& wait) {
  for (Endpoint& endpoint : endpoints_) {
    endpoint.fds.clear();
    endpoint.slots.clear();
    endpoint.transport->pollFds(endpoint.fds);
    // slots[i] belongs to fds[i]; handleWake() relies on the two staying in step.
    for (const pollfd& fd : endpoint.fds) endpoint.slots.push_back(wait.watch(fd.fd, fd.events));
    // Pipelined lines wait their turn, one set a wake: the next wake comes at once.
    if (endpoint.transport->hasWork()) wait.wakeBy(WaitSet::Clock::now());
  }
}

void RemoteControl::handleWake(const WaitSet& wait) {
  for (Endpoint& endpoint : endpoints_) {
    for (std::size_t i = 0; i < endpoint.fds.size(); ++i) endpoint.fds[i].revents = wait.found(endpoint.slots[i]);
    // Called for each endpoint even with nothing ready, so one that asked for a wake through
    // hasWork() gets its turn.
    endpoint.transport->onReady(endpoint.fds);
  }
}

std::optional<PanelCommand> RemoteControl::takeCommand() {
  for (Endpoint& endpoint : endpoints_) {
    if (std::optional<PanelCommand> command = endpoint.transport->takeCommand()) {
      // completeCommand() answers this transport, so a command must be completed before another is
      // taken. Endpoints are asked in the order they were added.
      taken_ = endpoint.transport.get();
      return command;
    }
  }
  return std::nullopt;
}

void RemoteControl::completeCommand(CommandOutcome outcome) {
  if (taken_ == nullptr) return;
  taken_->completeCommand(outcome);
  taken_ = nullptr;
}

std::string portLineWithRemote(const std::string& portLine, const RemoteControl* remote) {
  if (remote == nullptr) return portLine;
  // Before the first burst there is no port line yet.
  return portLine.empty() ? remote->status() : portLine + "; " + remote->status();
}

}  // namespace vextral
