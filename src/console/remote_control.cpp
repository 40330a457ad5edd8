#include "console/remote_control.h"

#include "console/program.h"

namespace vextral {

std::unique_ptr<RemoteControl> RemoteControl::listen(const ListenAddress& address, RigFrequency mapping,
                                                     std::string& error) {
  auto panel = std::make_unique<RemotePanel>();
  RigServer::Start started = RigServer::listen(address, *panel, mapping);
  if (!started.server) {
    error = started.error;
    return nullptr;
  }
  return std::unique_ptr<RemoteControl>(new RemoteControl(std::move(panel), std::move(started.server)));
}

RemoteControl::RemoteControl(std::unique_ptr<RemotePanel> panel, std::unique_ptr<RigServer> server)
    : panel_(std::move(panel)), server_(std::move(server)) {
  server_->setClientsChanged([this] {
    if (statusChanged_) statusChanged_();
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

std::string RemoteControl::status() const {
  const std::size_t clients = server_->clientCount();
  const std::string count = clients == 0   ? "no client"
                            : clients == 1 ? "1 client"
                                           : std::to_string(clients) + " clients";
  return "rigctl on " + formatListenAddress(server_->address()) + ", " + count;
}

void RemoteControl::prepareWait(WaitSet& wait) {
  fds_.clear();
  slots_.clear();
  server_->pollFds(fds_);
  for (const pollfd& fd : fds_) slots_.push_back(wait.watch(fd.fd, fd.events));
  // Pipelined sets wait their turn, one a wake: the next wake comes at once.
  if (server_->hasWork()) wait.wakeBy(WaitSet::Clock::now());
}

void RemoteControl::handleWake(const WaitSet& wait) {
  for (std::size_t i = 0; i < fds_.size(); ++i) fds_[i].revents = wait.found(slots_[i]);
  server_->onReady(fds_);
}

std::string portLineWithRemote(const std::string& portLine, const RemoteControl* remote) {
  return remote == nullptr ? portLine : portLine + "; " + remote->status();
}

}  // namespace vextral
