#include "console/remote_control.h"

#include "console/program.h"

namespace vextral {

std::unique_ptr<RemoteControl> RemoteControl::listen(const ListenAddress& address, RigFrequency mapping,
                                                     std::string& error) {
  return open(address, std::nullopt, CatModel::Ts480, mapping, error);
}

std::unique_ptr<RemoteControl> RemoteControl::open(const std::optional<ListenAddress>& listen,
                                                   const std::optional<std::filesystem::path>& cat, CatModel model,
                                                   RigFrequency mapping, std::string& error) {
  std::unique_ptr<RemoteControl> remote(new RemoteControl(std::make_unique<RemotePanel>()));
  const auto changed = [control = remote.get()] {
    if (control->log_ && control->cat_ && control->cat_->clientCount() != control->catClients_) {
      const bool opened = control->cat_->clientCount() > control->catClients_;
      control->catClients_ = control->cat_->clientCount();
      control->log_->add("CAT on " + control->cat_->path().string() + (opened ? " opened" : " closed") +
                         " by a program");
    }
    if (control->statusChanged_) control->statusChanged_();
  };
  RemotePanel& panel = *remote->panel_;
  if (listen) {
    RigServer::Start started = RigServer::listen(*listen, panel, mapping);
    if (!started.server) {
      error = started.error;
      return nullptr;
    }
    remote->server_ = std::move(started.server);
    remote->server_->setClientsChanged(changed);
  }
  if (cat) {
    CatTerminal::Open opened = CatTerminal::open(
        *cat, [&panel, mapping, model] { return std::make_unique<CatSession>(panel, mapping, model); });
    if (!opened.terminal) {
      error = opened.error;
      return nullptr;
    }
    remote->cat_ = std::move(opened.terminal);
    remote->cat_->setClientsChanged(changed);
  }
  return remote;
}

RemoteControl::RemoteControl(std::unique_ptr<RemotePanel> panel) : panel_(std::move(panel)) {}

void RemoteControl::logClients(std::function<void(const std::string&)> write) {
  log_ = std::make_unique<ClientLog>(std::move(write));
  if (cat_) catClients_ = cat_->clientCount();
  if (!server_) return;
  server_->setClientEvents([this](RigServer::ClientEvent event, const std::string& address) {
    const char* what = event == RigServer::ClientEvent::Connected ? " connected"
                       : event == RigServer::ClientEvent::Left    ? " left"
                                                                   : " refused: no place left";
    log_->add("rigctl client " + address + what);
  });
}

void RemoteControl::attach(Program& program) {
  program_ = &program;
  panel_->attach(program);
  program_->events().add(*this);
}

RemoteControl::~RemoteControl() {
  if (program_ != nullptr) program_->events().remove(*this);
}

namespace {

std::string clientCount(std::size_t clients) {
  return clients == 0 ? "no client" : clients == 1 ? "1 client" : std::to_string(clients) + " clients";
}

}  // namespace

std::string RemoteControl::status() const {
  std::string text;
  if (server_) text = "rigctl on " + formatListenAddress(server_->address()) + ", " + clientCount(server_->clientCount());
  if (cat_) {
    if (!text.empty()) text += "; ";
    text += "CAT on " + cat_->path().string() + ", " + clientCount(cat_->clientCount());
  }
  return text;
}

void RemoteControl::prepareWait(WaitSet& wait) {
  fds_.clear();
  slots_.clear();
  if (server_) server_->pollFds(fds_);
  if (cat_) cat_->pollFds(fds_);
  for (const pollfd& fd : fds_) slots_.push_back(wait.watch(fd.fd, fd.events));
  // Pipelined sets wait their turn, one a wake: the next wake comes at once.
  if ((server_ && server_->hasWork()) || (cat_ && cat_->hasWork())) wait.wakeBy(WaitSet::Clock::now());
}

void RemoteControl::handleWake(const WaitSet& wait) {
  for (std::size_t i = 0; i < fds_.size(); ++i) fds_[i].revents = wait.found(slots_[i]);
  if (server_) server_->onReady(fds_);
  if (cat_) cat_->onReady(fds_);
}

std::string portLineWithRemote(const std::string& portLine, const RemoteControl* remote) {
  if (remote == nullptr) return portLine;
  // Before the first burst there is no port line yet.
  return portLine.empty() ? remote->status() : portLine + "; " + remote->status();
}

}  // namespace vextral
