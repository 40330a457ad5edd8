#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "remote/endpoint.h"

namespace vextral::test {

// A transport with one client and no descriptors, for endpoints run
// in-process: the test hands in the client's bytes, and what the client is
// sent is kept, one entry a send. As a socket transport's turn does, a turn
// answers what waits and sends it; replies completed between turns go out
// at the next one.
class ScriptedTransport final : public Transport {
 public:
  void serveSessions(SessionFactory sessions) override { sessions_ = std::move(sessions); }
  void pollFds(std::vector<pollfd>&) const override {}
  void onReady(const std::vector<pollfd>&) override { turn(); }
  bool hasWork() const override { return session_ && (session_->hasWork() || !unsent_.empty()); }
  std::size_t clientCount() const override { return session_ ? 1 : 0; }
  void setClientsChanged(std::function<void()> callback) override { clientsChanged_ = std::move(callback); }

  std::optional<PanelCommand> takeCommand() override {
    const OnStack marked(protocolOnStack);
    return session_ ? session_->takeCommand() : std::nullopt;
  }
  void completeCommand(CommandOutcome outcome) override {
    const OnStack marked(protocolOnStack);
    session_->complete(outcome, unsent_);
  }

  // The client's bytes, answered in the turn that brings them; the first
  // connects the client.
  void deliver(std::string_view bytes) {
    if (!session_) {
      session_ = sessions_();
      if (clientsChanged_) clientsChanged_();
    }
    session_->receive(bytes);
    turn();
  }

  std::vector<std::string> sent;
  // Called with each send as it goes.
  std::function<void(const std::string&)> onSend;
  // True while the transport or its session runs.
  bool protocolOnStack = false;

 private:
  class OnStack {
   public:
    explicit OnStack(bool& flag) : flag_(flag) { flag_ = true; }
    ~OnStack() { flag_ = false; }
    OnStack(const OnStack&) = delete;
    OnStack& operator=(const OnStack&) = delete;

   private:
    bool& flag_;
  };

  void turn() {
    if (!session_) return;
    {
      const OnStack marked(protocolOnStack);
      session_->answer(unsent_);
    }
    if (unsent_.empty()) return;
    sent.push_back(std::exchange(unsent_, {}));
    if (onSend) onSend(sent.back());
  }

  SessionFactory sessions_;
  std::unique_ptr<Session> session_;
  std::string unsent_;
  std::function<void()> clientsChanged_;
};

}  // namespace vextral::test
