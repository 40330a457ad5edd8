#pragma once

#include <cstddef>
#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/program_error.h"
#include "ui/key_codes.h"
#include "ui/key_source.h"

namespace vextral::test {

// Key codes from text read the way a redirected input is: each character is
// one key, and a character 0 with the one after it is one extended key. The
// parts are joined first, so {"f", keys::kF1, "12.5", keys::kEnter} is the
// keys f, F1, 1, 2, ., 5, Enter.
inline std::vector<KeyCode> keysFrom(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text += part;
  std::vector<KeyCode> keys;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = text[i] == '\0' && i + 1 < text.size() ? 2 : 1;
    keys.push_back(text.substr(i, length));
    i += length;
  }
  return keys;
}

// An operator at the keyboard following a script. The keys of the first
// batch are typed ahead; each later batch (then()) is typed once the program
// has waited for a key with the queue empty, so typeahead and what comes
// after a prompt can be told apart. When the script runs out, the source
// stays silent, or behaves as an input that has ended, or as a close request.
class ScriptedKeySource final : public KeySource {
 public:
  enum class AtEnd { Silence, EndOfInput, Close };

  explicit ScriptedKeySource(std::vector<KeyCode> keys = {}, AtEnd atEnd = AtEnd::Silence)
      : atEnd_(atEnd) {
    pending_.assign(keys.begin(), keys.end());
  }

  // Keys typed once the program has waited with nothing queued.
  ScriptedKeySource& then(std::vector<KeyCode> keys) {
    later_.push_back(std::move(keys));
    return *this;
  }

  // Keys typed right now, behind those already queued.
  void type(const std::vector<KeyCode>& keys) { pending_.insert(pending_.end(), keys.begin(), keys.end()); }

  void setRedirected(bool redirected) { redirected_ = redirected; }

  std::optional<KeyCode> poll() override {
    ++polls;
    if (!pending_.empty()) {
      KeyCode key = pending_.front();
      pending_.pop_front();
      ++keysTaken;
      return key;
    }
    if (later_.empty()) {
      if (atEnd_ == AtEnd::EndOfInput) throw ProgramError("Input past end of file");
      if (atEnd_ == AtEnd::Close) throw CloseRequested{};
    }
    return std::nullopt;
  }

  bool keyWaiting() override { return !pending_.empty() || (later_.empty() && atEnd_ != AtEnd::Silence); }

  // The operator types the next batch during the sleep, so the sleep ends at
  // once; a silent operator lets it end at once as well, as if a timer ran.
  void prepareWait(WaitSet& wait) override {
    ++waits;
    wait.wakeBy(WaitSet::Clock::now());
  }

  void handleWake(const WaitSet&) override {
    if (pending_.empty() && !later_.empty()) {
      pending_.assign(later_.front().begin(), later_.front().end());
      later_.erase(later_.begin());
    }
  }

  void discardPending() override {
    ++discards;
    discarded += pending_.size();
    pending_.clear();
  }

  bool isRedirected() const override { return redirected_; }

  // Keys still to come, queued or in later batches.
  std::size_t keysLeft() const {
    std::size_t left = pending_.size();
    for (const auto& batch : later_) left += batch.size();
    return left;
  }

  std::size_t polls = 0;
  std::size_t waits = 0;
  std::size_t keysTaken = 0;
  std::size_t discards = 0;
  std::size_t discarded = 0;

 private:
  std::deque<KeyCode> pending_;
  std::vector<std::vector<KeyCode>> later_;
  AtEnd atEnd_;
  bool redirected_ = false;
};

}  // namespace vextral::test
