#include "remote/rig_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace vextral {

void RigServer::report(ClientEvent event, const std::string& address) {
  if (clientEvent_) clientEvent_(event, address);
}

struct RigServer::Client {
  Client(int descriptor, std::unique_ptr<Session> conversation, std::string peer)
      : fd(descriptor), address(std::move(peer)), session(std::move(conversation)) {}
  ~Client() { ::close(fd); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  int fd;
  std::string address;
  std::unique_ptr<Session> session;
  std::string unsent;
  bool endOfInput = false;  // the client sent all it will send
  bool broken = false;      // the connection failed
};

namespace {

// Kernel buffering of replies a client does not read, beside our own queue.
constexpr int kClientSendBuffer = 64 * 1024;
// And of requests the server does not read yet.
constexpr int kClientReceiveBuffer = 64 * 1024;
// What a client beyond the limit reads before the close: the command it
// sends is refused.
constexpr std::string_view kRefusal = "RPRT -9\n";

// A reply goes out as soon as it is written, instead of waiting for the
// client's acknowledgement of the last one (a set and a read sent together
// would otherwise wait for the client's delayed ACK). A peer that vanished
// without a word is found within about two minutes of silence, and its
// place freed.
void tuneClientSocket(int fd) {
  const int on = 1;
  const int idleSeconds = 60;
  const int intervalSeconds = 10;
  const int probes = 6;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kClientSendBuffer, sizeof kClientSendBuffer);
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

// The peer's address as "HOST:PORT", "[HOST]:PORT" for IPv6.
std::string peerAddress(int fd) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return "an unknown address";
  std::array<char, INET6_ADDRSTRLEN> host{};
  if (peer.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(peer);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, host.data(), host.size());
    return "[" + std::string(host.data()) + "]:" + std::to_string(ntohs(v6.sin6_port));
  }
  const auto& v4 = reinterpret_cast<const sockaddr_in&>(peer);
  ::inet_ntop(AF_INET, &v4.sin_addr, host.data(), host.size());
  return std::string(host.data()) + ":" + std::to_string(ntohs(v4.sin_port));
}

int openReserve() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

std::string systemError(const std::string& what, const ListenAddress& address) {
  return "cannot " + what + " " + formatListenAddress(address) + ": " + std::strerror(errno);
}

}  // namespace

RigServer::Start RigServer::listen(const ListenAddress& address) {
  sockaddr_storage storage{};
  socklen_t length = 0;
  int family = AF_INET;
  sockaddr_in v4{};
  sockaddr_in6 v6{};
  if (inet_pton(AF_INET, address.host.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(address.port);
    std::memcpy(&storage, &v4, sizeof v4);
    length = sizeof v4;
  } else if (inet_pton(AF_INET6, address.host.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(address.port);
    std::memcpy(&storage, &v6, sizeof v6);
    length = sizeof v6;
    family = AF_INET6;
  } else {
    return {nullptr, "cannot listen on " + formatListenAddress(address) + ": not a numeric address"};
  }

  const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return {nullptr, systemError("listen on", address)};
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // Taken on by every accepted socket, before its window is agreed: a
  // paced client soon finds its sends held up, instead of the kernel
  // taking megabytes of its requests.
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kClientReceiveBuffer, sizeof kClientReceiveBuffer);
  if (family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
      ::listen(fd, static_cast<int>(kMaxClients)) != 0) {
    Start failed{nullptr, systemError("listen on", address)};
    ::close(fd);
    return failed;
  }
  ListenAddress bound = address;
  sockaddr_storage actual{};
  socklen_t actualLength = sizeof actual;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&actual), &actualLength) == 0) {
    bound.port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&actual)->sin_port
                                         : reinterpret_cast<sockaddr_in6*>(&actual)->sin6_port);
  }
  return {std::unique_ptr<RigServer>(new RigServer(fd, bound)), {}};
}

RigServer::RigServer(int listenFd, ListenAddress address)
    : listenFd_(listenFd), reserveFd_(openReserve()), address_(std::move(address)) {}

RigServer::~RigServer() {
  clients_.clear();
  ::close(listenFd_);
  if (reserveFd_ >= 0) ::close(reserveFd_);
}

void RigServer::pollFds(std::vector<pollfd>& fds) const {
  fds.push_back({listenFd_, static_cast<short>(listening_ && sessions_ ? POLLIN : 0), 0});
  for (const auto& client : clients_) {
    short events = 0;
    // A client that lets its replies pile up is read no more until it
    // takes them.
    if (!client->endOfInput && client->session->bufferedBytes() < kMaxBufferedInput &&
        client->unsent.size() < kMaxUnsentBytes) {
      events |= POLLIN;
    }
    if (!client->unsent.empty()) events |= POLLOUT;
    fds.push_back({client->fd, events, 0});
  }
}

bool RigServer::hasWork() const {
  return std::any_of(clients_.begin(), clients_.end(), [](const auto& client) { return client->session->hasWork(); });
}

void RigServer::onReady(const std::vector<pollfd>& fds) {
  const std::size_t before = clients_.size();
  for (const pollfd& ready : fds) {
    if (ready.revents == 0) continue;
    if (ready.fd == listenFd_) continue;  // after the clients, so a new one is not served before it is polled
    const auto found = std::find_if(clients_.begin(), clients_.end(),
                                    [&](const auto& client) { return client->fd == ready.fd; });
    if (found != clients_.end()) serve(**found, ready.revents);
  }
  std::erase_if(clients_, [this](const std::unique_ptr<Client>& client) {
    if (finishTurn(*client)) return false;
    report(ClientEvent::Left, client->address);
    return true;
  });
  // Before this turn's accepting, so that a pause lasts at least until the
  // next turn; a client that left just now may have made the room.
  if (!listening_) {
    if (reserveFd_ < 0) reserveFd_ = openReserve();
    listening_ = reserveFd_ >= 0;
  }
  const bool listenReady = std::any_of(fds.begin(), fds.end(), [this](const pollfd& ready) {
    return ready.fd == listenFd_ && (ready.revents & POLLIN) != 0;
  });
  if (listenReady) acceptClients();
  if (clients_.size() != before && clientsChanged_) clientsChanged_();
}

std::optional<PanelCommand> RigServer::takeCommand() {
  for (const auto& client : clients_) {
    if (std::optional<PanelCommand> command = client->session->takeCommand()) {
      taken_ = client.get();
      return command;
    }
  }
  return std::nullopt;
}

void RigServer::completeCommand(CommandOutcome outcome) {
  // No turn comes between the take and this: the client is still there.
  if (taken_ == nullptr) return;
  taken_->session->complete(outcome, taken_->unsent);
  taken_ = nullptr;
}

void RigServer::acceptClients() {
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      if (errno == EMFILE || errno == ENFILE) {
        if (refuseWithReserve()) continue;
        return;
      }
      // The kernel is short of memory: a waiting connection would wake every
      // turn, so it waits unwatched.
      listening_ = false;
      return;
    }
    if (clients_.size() >= kMaxClients) {
      // A fresh socket has room for this much: it never blocks.
      ::send(fd, kRefusal.data(), kRefusal.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      report(ClientEvent::Refused, peerAddress(fd));
      ::close(fd);
      continue;
    }
    tuneClientSocket(fd);
    clients_.push_back(std::make_unique<Client>(fd, sessions_(), peerAddress(fd)));
    report(ClientEvent::Connected, clients_.back()->address);
  }
}

// Takes a pending connection with the reserve's descriptor and closes it, as
// one over the client limit is (the descriptor is wanted before the queue is
// looked at, so there may be none). True when another may be taken; with no
// room even so, the listening pauses.
bool RigServer::refuseWithReserve() {
  if (reserveFd_ >= 0) {
    ::close(reserveFd_);
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    const int error = errno;
    if (fd >= 0) ::close(fd);
    reserveFd_ = openReserve();
    if (reserveFd_ >= 0) {
      if (fd >= 0 || error == EINTR || error == ECONNABORTED) return true;
      if (error == EAGAIN || error == EWOULDBLOCK) return false;
    }
  }
  listening_ = false;
  return false;
}

void RigServer::serve(Client& client, short revents) {
  if ((revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
  std::array<char, kMaxBufferedInput> buffer{};
  while (!client.endOfInput && !client.broken && client.session->bufferedBytes() < kMaxBufferedInput) {
    const std::size_t room = kMaxBufferedInput - client.session->bufferedBytes();
    const ssize_t count = ::recv(client.fd, buffer.data(), std::min(room, buffer.size()), 0);
    if (count > 0) {
      client.session->receive(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
    } else if (count == 0) {
      // A last command without its line end is still a command.
      client.session->endInput();
      client.endOfInput = true;
    } else if (errno != EINTR) {
      if (errno != EAGAIN && errno != EWOULDBLOCK) client.broken = true;
      return;
    }
  }
}

bool RigServer::finishTurn(Client& client) {
  if (client.broken) return false;
  if (client.unsent.size() < kMaxUnsentBytes) client.session->answer(client.unsent);
  if (!client.unsent.empty()) {
    const ssize_t sent = ::send(client.fd, client.unsent.data(), client.unsent.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      client.unsent.erase(0, static_cast<std::size_t>(sent));
    } else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      return false;
    }
  }
  // A client that has said all it will still gets the reply of its parked set.
  const Session& session = *client.session;
  const bool done = session.finished() || (client.endOfInput && !session.hasWork() && !session.awaitsOutcome());
  return !(done && client.unsent.empty());
}

}  // namespace vextral
