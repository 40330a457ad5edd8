#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "remote/endpoint.h"
#include "remote/rig_frequency.h"

namespace vextral {

// The Kenwood transceiver the CAT dialect answers as; programs pick their
// command set by the "ID;" reply.
enum class CatModel { Ts480, Ts2000 };

// "ts480" or "ts2000"; nothing for any other text.
std::optional<CatModel> parseCatModel(std::string_view text);

// One serial CAT client's conversation in the Kenwood dialect: its bytes in,
// its replies out, no I/O. Commands end in ";" and are answered in the rig's
// own fixed-width format ("FA00007050000;"). A set has no reply of its own;
// anything not understood, and a set that cannot be carried out now or at
// all, is answered "?;", the rig's error, and changes nothing.
class CatSession final : public Session {
 public:
  // A longer run of bytes without ";" is no command: it is thrown away, up
  // to and with the next ";".
  static constexpr std::size_t kMaxCommandLength = 64;

  CatSession(SessionPanel& panel, RigFrequency mapping, CatModel model)
      : panel_(panel), mapping_(mapping), model_(model) {}

  void receive(std::string_view bytes) override;
  // The program closed the line: a command it did not finish by its ";" is
  // no command, and would spoil the next program's first.
  void endInput() override;

  // Appends the replies to the waiting commands, in order, stopping at a
  // frequency set the panel takes: it is parked as a command, and the next
  // command's reply comes only once that burst is done.
  void answer(std::string& replies) override;

  // A whole command waits for answer().
  bool hasWork() const override { return !awaiting_ && input_.find(';') != std::string::npos; }
  // A serial line never ends.
  bool finished() const override { return false; }
  std::size_t bufferedBytes() const override { return input_.size(); }

  std::optional<PanelCommand> takeCommand() override;
  bool awaitsOutcome() const override { return awaiting_; }
  // A set carried out has no reply; one whose burst failed gets "?;".
  void complete(CommandOutcome outcome, std::string& replies) override;

 private:
  // Returns whether a frequency set was parked.
  bool run(std::string_view command, std::string& replies);
  void appendFrequency(std::string& replies, std::string_view name) const;
  std::string ifStatus() const;
  // The set, when the panel takes it and the digits are a frequency it can make.
  std::optional<PanelCommand> frequencySet(std::string_view digits) const;

  SessionPanel& panel_;
  RigFrequency mapping_;
  CatModel model_;
  std::string input_;
  bool discarding_ = false;  // within an overlong run, until its ";"
  std::optional<PanelCommand> parked_;  // until taken
  bool awaiting_ = false;               // a parked set's outcome
};

// Sessions of the CAT dialect on panel, each mapping the rig's frequency.
SessionFactory catSessions(SessionPanel& panel, RigFrequency mapping, CatModel model);

}  // namespace vextral
