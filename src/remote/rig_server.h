#pragma once

#include <poll.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "remote/endpoint.h"
#include "remote/listen_address.h"

namespace vextral {

// The TCP transport: a listening socket and its clients, single-threaded,
// non-blocking, driven by the program's one poll(). Each turn:
//
//   fds.clear();  ...the program's own descriptors...;  server.pollFds(fds);
//   poll(fds.data(), fds.size(), server.hasWork() ? 0 : timeout);
//   server.onReady(fds);
//   ...carry out what takeCommand() gives, then completeCommand()...
//
// A client's replies go out in one send() each turn. A session answers up to
// a parked command and goes on only after its outcome, so one client's
// pipelined sets are carried out one per turn and keys and other clients
// take turns with them; hasWork() says that lines wait and poll() must not
// sleep. A client that shuts its sending side is answered what it sent, its
// last line even without a line end, then closed.
class RigServer final : public Transport {
 public:
  // A client beyond this many gets "RPRT -9" and is closed.
  static constexpr std::size_t kMaxClients = 16;
  // A client that lets this much of its replies wait is read no more until
  // it takes them; what it sent meanwhile waits in the kernel.
  static constexpr std::size_t kMaxUnsentBytes = 64 * 1024;
  static constexpr std::size_t kMaxBufferedInput = 4 * 1024;  // read no more while this much waits

  struct Start;
  // Binds and listens; the error says why not ("Address already in use").
  // Clients are taken in once there are sessions to serve them.
  static Start listen(const ListenAddress& address);

  ~RigServer() override;
  RigServer(const RigServer&) = delete;
  RigServer& operator=(const RigServer&) = delete;

  void serveSessions(SessionFactory sessions) override { sessions_ = std::move(sessions); }
  void pollFds(std::vector<pollfd>& fds) const override;
  void onReady(const std::vector<pollfd>& fds) override;
  bool hasWork() const override;
  std::size_t clientCount() const override { return clients_.size(); }
  void setClientsChanged(std::function<void()> callback) override { clientsChanged_ = std::move(callback); }

  enum class ClientEvent { Connected, Left, Refused };
  // Called for each client that connects, leaves or is refused (beyond the
  // limit), with its address ("127.0.0.1:50312").
  void setClientEvents(std::function<void(ClientEvent, const std::string&)> callback) {
    clientEvent_ = std::move(callback);
  }

  // The command a client's session has parked; its reply goes out at the
  // next turn after completeCommand().
  std::optional<PanelCommand> takeCommand() override;
  void completeCommand(CommandOutcome outcome) override;

  // The address in use, with the port the system chose for port 0.
  const ListenAddress& address() const { return address_; }

 private:
  struct Client;
  RigServer(int listenFd, ListenAddress address);
  void acceptClients();
  bool refuseWithReserve();
  void serve(Client& client, short revents);
  bool finishTurn(Client& client);  // false: close it
  void report(ClientEvent event, const std::string& address);

  int listenFd_;
  // Kept open to be given up when no descriptor is left: then a pending
  // connection can still be taken off the queue (and closed), instead of
  // keeping the listening socket ready and poll() returning at once for ever.
  int reserveFd_ = -1;
  // False while new connections wait unwatched: no descriptor left and no
  // reserve to make room with (or no memory). Each turn tries to get the
  // reserve back.
  bool listening_ = true;
  ListenAddress address_;
  SessionFactory sessions_;
  std::vector<std::unique_ptr<Client>> clients_;
  Client* taken_ = nullptr;  // whose command the loop carries out
  std::function<void()> clientsChanged_;
  std::function<void(ClientEvent, const std::string&)> clientEvent_;
};

struct RigServer::Start {
  std::unique_ptr<RigServer> server;  // empty when it could not listen
  std::string error;
};

}  // namespace vextral
