#pragma once

#include <poll.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/panel_command.h"

namespace vextral {

// What a remote session sees of the panel: the three frequencies and the
// attenuation it may report, in MHz and dB, the panel's own units, and
// whether a set is taken now. The sets themselves are commands, carried out
// by the command loop.
class SessionPanel {
 public:
  virtual ~SessionPanel() = default;

  virtual double outputFrequencyMHz() const = 0;        // f
  virtual double intermediateFrequencyMHz() const = 0;  // fi
  virtual double referenceFrequencyMHz() const = 0;     // fref
  virtual float attenuationDb() const = 0;              // att

  // The one rule for every endpoint: false while the operator is busy
  // elsewhere (help pages, a prompt, a message screen), where a remote set
  // would change things under their hands and is refused.
  virtual bool acceptsSets() const = 0;

  // Whether a burst could carry the command out: the checks a value typed
  // at its prompt meets.
  virtual bool programmable(const PanelCommand& command) const = 0;
};

// One client's conversation in some protocol: its bytes in, its replies out,
// no I/O. A request that changes the panel is parked as a command; its reply
// waits until the command is completed, and nothing more is answered before.
class Session {
 public:
  virtual ~Session() = default;

  // Keeps bytes for answer().
  virtual void receive(std::string_view bytes) = 0;
  // The client sends no more, for now or for good: what it left unfinished
  // is taken as the protocol has it.
  virtual void endInput() = 0;
  // Appends the replies to what waits, up to a parked command.
  virtual void answer(std::string& replies) = 0;
  // Something waits for answer().
  virtual bool hasWork() const = 0;
  // Done: send what is queued and close.
  virtual bool finished() const = 0;
  virtual std::size_t bufferedBytes() const = 0;

  // The parked command, once.
  virtual std::optional<PanelCommand> takeCommand() = 0;
  // A command is parked or taken, and its reply waits for its outcome.
  virtual bool awaitsOutcome() const = 0;
  // Appends the waiting reply for the outcome.
  virtual void complete(CommandOutcome outcome, std::string& replies) = 0;
};

// Makes the session for each new client of an endpoint.
using SessionFactory = std::function<std::unique_ptr<Session>()>;

// Where the clients of an endpoint come and go and their bytes travel: a
// listening socket, a pseudo-terminal. It is served in the program's one
// wait and gives its sessions' parked commands to the command loop.
class Transport : public CommandSource {
 public:
  // Every new client gets a session from sessions.
  virtual void serveSessions(SessionFactory sessions) = 0;
  // Appends the transport's descriptors with the events it waits for.
  virtual void pollFds(std::vector<pollfd>& fds) const = 0;
  // Acts on the returned events of its own descriptors (others in fds are
  // left alone), answers what waits and sends the replies.
  virtual void onReady(const std::vector<pollfd>& fds) = 0;
  // Lines wait to be answered: the wait must not sleep.
  virtual bool hasWork() const = 0;
  virtual std::size_t clientCount() const = 0;
  // Called whenever clientCount() changes.
  virtual void setClientsChanged(std::function<void()> callback) = 0;
};

}  // namespace vextral
