#pragma once

#include <poll.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "remote/listen_address.h"
#include "remote/rig_frequency.h"
#include "remote/rig_panel.h"
#include "remote/rig_session.h"

namespace vextral {

// The rigctld-protocol server: single-threaded, non-blocking, driven by the
// program's one poll(). Each turn:
//
//   fds.clear();  ...the program's own descriptors...;  server.pollFds(fds);
//   poll(fds.data(), fds.size(), server.hasWork() ? 0 : timeout);
//   server.onReady(fds);
//
// A client's replies go out in one send() each turn. Its pipelined frequency
// sets are carried out one per turn, so keys and other clients take turns
// with them; hasWork() says that such lines wait and poll() must not sleep.
class RigServer {
 public:
  static constexpr std::size_t kMaxClients = 16;
  static constexpr std::size_t kMaxUnsentBytes = 64 * 1024;  // a client that lets this much wait is dropped
  static constexpr std::size_t kMaxBufferedInput = 4 * 1024;  // read no more while this much waits

  struct Start;
  // Binds and listens; the error says why not ("Address already in use").
  static Start listen(const ListenAddress& address, RigPanel& panel, RigFrequency mapping);

  ~RigServer();
  RigServer(const RigServer&) = delete;
  RigServer& operator=(const RigServer&) = delete;

  // Appends the server's descriptors with the events it waits for.
  void pollFds(std::vector<pollfd>& fds) const;
  // Acts on the returned events of its own descriptors (others in fds are
  // left alone), answers what waits and sends the replies.
  void onReady(const std::vector<pollfd>& fds);
  bool hasWork() const;

  // The address in use, with the port the system chose for port 0.
  const ListenAddress& address() const { return address_; }
  std::size_t clientCount() const { return clients_.size(); }
  // Called whenever clientCount() changes.
  void setClientsChanged(std::function<void()> callback) { clientsChanged_ = std::move(callback); }

  enum class ClientEvent { Connected, Left, Refused };
  // Called for each client that connects, leaves or is refused (beyond the
  // limit), with its address ("127.0.0.1:50312").
  void setClientEvents(std::function<void(ClientEvent, const std::string&)> callback) {
    clientEvent_ = std::move(callback);
  }

 private:
  struct Client;
  RigServer(int listenFd, ListenAddress address, RigPanel& panel, RigFrequency mapping);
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
  RigPanel& panel_;
  RigFrequency mapping_;
  std::vector<std::unique_ptr<Client>> clients_;
  std::function<void()> clientsChanged_;
  std::function<void(ClientEvent, const std::string&)> clientEvent_;
};

struct RigServer::Start {
  std::unique_ptr<RigServer> server;  // empty when it could not listen
  std::string error;
};

}  // namespace vextral
