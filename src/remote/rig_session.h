#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "remote/endpoint.h"
#include "remote/rig_command.h"
#include "remote/rig_frequency.h"

namespace vextral {

// Hamlib's error codes as rigctld sends them ("RPRT -11").
enum class RigStatus : int {
  Ok = 0,
  InvalidParameter = -1,  // not a number, or out of range
  InternalError = -7,     // the burst of a set failed
  ProtocolError = -8,     // binary junk or an overlong line
  Rejected = -9,          // a set while the panel takes none
  NotAvailable = -11,     // every command this server does not offer
};

// The fixed mode the server reports, which WSJT-X and fldigi accept.
inline constexpr std::string_view kRigMode = "USB";
inline constexpr int kRigPassbandHz = 2400;

// One rigctld client's conversation: its bytes in, its replies out, no I/O.
// Lines end in LF, CR LF or CR; an empty line gets no reply. The reads that
// clients poll (VFO, split, PTT, power) answer as rigctld's do for a rig
// that has one VFO, never transmits and is always on.
class RigSession final : public Session {
 public:
  static constexpr std::size_t kMaxLineLength = 1024;  // without the line end

  RigSession(SessionPanel& panel, RigFrequency mapping) : panel_(panel), mapping_(mapping) {}

  // Keeps bytes for answer(); ignored once finished().
  void receive(std::string_view bytes) override;
  // A last line without its line end is a line all the same.
  void endInput() override;

  // Appends the replies to the waiting lines, in order, stopping at a set
  // (frequency or attenuation) the panel takes: it is parked as a command,
  // and its reply and the lines after it wait for complete(), so that one
  // client's pipelined sets take turns with everything else. A line with
  // binary junk, or longer than kMaxLineLength, gets a protocol error reply
  // and finishes the session.
  void answer(std::string& replies) override;

  // A line, the rest of one, or a fault waits for answer().
  bool hasWork() const override;

  // The client asked to quit or broke the protocol: send what is queued and
  // close. Nothing more is answered.
  bool finished() const override { return finished_; }

  std::size_t bufferedBytes() const override { return input_.size(); }

  std::optional<PanelCommand> takeCommand() override;
  bool awaitsOutcome() const override { return awaiting_.has_value(); }
  // "RPRT 0" for a set carried out, "RPRT -7" for one whose burst failed.
  void complete(CommandOutcome outcome, std::string& replies) override;

 private:
  enum class Next { Nothing, Line, Fault };
  Next peek(std::size_t& lineEnd) const;
  // Runs what is left of the line; true when it stopped at a parked set.
  bool runLine(std::string& replies);
  // Returns whether a set was parked.
  bool run(const RigCommand& command, std::string& replies);
  // Parks the set when the panel takes it; else the reason it is refused.
  RigStatus set(const RigCommand& command);
  std::optional<PanelCommand> frequencySet(const RigCommand& command) const;
  std::string rigHz() const;
  void appendLevel(std::string& replies, const RigCommand& command) const;
  void appendVfoInfo(std::string& replies, const RigCommand& command) const;

  SessionPanel& panel_;
  RigFrequency mapping_;
  std::string input_;
  std::optional<RigLineParser> line_;   // the line being answered
  std::optional<RigCommand> awaiting_;  // the set whose reply waits
  std::optional<PanelCommand> parked_;  // its command, until taken
  bool finished_ = false;
  bool vfoArguments_ = false;  // "\set_vfo_opt 1": the commands name their VFO
};

// Sessions of rigctld's protocol on panel, each mapping the rig's frequency.
SessionFactory rigSessions(SessionPanel& panel, RigFrequency mapping);

// The \dump_state reply in the protocol-1 layout that Hamlib's NET rigctl
// client reads, ending with "done": a receive range over what the clients can
// set (f from 0 to fref / 2, as the mapping shows it), no transmit range, the
// one VFO to get and set, and the ATT and RFPOWER levels.
std::string rigDumpState(RigFrequency mapping, double fiMHz, double frefMHz);

}  // namespace vextral
