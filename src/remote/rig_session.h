#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "remote/rig_command.h"
#include "remote/rig_frequency.h"
#include "remote/rig_panel.h"

namespace vextral {

// Hamlib's error codes as rigctld sends them ("RPRT -11").
enum class RigStatus : int {
  Ok = 0,
  InvalidParameter = -1,  // not a number, or out of range
  InternalError = -7,     // the panel failed while carrying out a set
  ProtocolError = -8,     // binary junk or an overlong line
  Rejected = -9,          // a set while the panel takes none
  NotAvailable = -11,     // every command this server does not offer
};

// The fixed mode the server reports, which WSJT-X and fldigi accept.
inline constexpr std::string_view kRigMode = "USB";
inline constexpr int kRigPassbandHz = 2400;

// One client's conversation: its bytes in, its replies out, no I/O. Lines end
// in LF, CR LF or CR; an empty line gets no reply. The reads that clients
// poll (VFO, split, PTT, power) answer as rigctld's do for a rig that has one
// VFO, never transmits and is always on.
class RigSession {
 public:
  static constexpr std::size_t kMaxLineLength = 1024;  // without the line end

  RigSession(RigPanel& panel, RigFrequency mapping) : panel_(panel), mapping_(mapping) {}

  // Keeps bytes for answer(); ignored once finished().
  void receive(std::string_view bytes);

  // Appends the replies to the waiting lines, in order, stopping after the
  // line that carried out a frequency set so that one client's pipelined sets
  // take turns with everything else. A line with binary junk, or longer than
  // kMaxLineLength, gets a protocol error reply and finishes the session.
  // An error the panel throws from a set is passed on after its error reply
  // has been appended; the lines after it wait for the next call.
  void answer(std::string& replies);

  // A line (or a fault) waits for answer().
  bool hasWork() const;

  // The client asked to quit or broke the protocol: send what is queued and
  // close. Nothing more is answered.
  bool finished() const { return finished_; }

  std::size_t bufferedBytes() const { return input_.size(); }

 private:
  enum class Next { Nothing, Line, Fault };
  Next peek(std::size_t& lineEnd) const;
  // Returns whether a set was carried out.
  bool run(const RigCommand& command, std::string& replies);
  // The status of a set; carriedOut once the panel has it.
  RigStatus set(const RigCommand& command, bool& carriedOut);
  RigStatus setFrequency(const RigCommand& command);
  RigStatus setLevel(const RigCommand& command);
  std::string rigHz() const;
  void appendLevel(std::string& replies, const RigCommand& command) const;
  void appendVfoInfo(std::string& replies, const RigCommand& command) const;

  RigPanel& panel_;
  RigFrequency mapping_;
  std::string input_;
  bool finished_ = false;
  bool vfoArguments_ = false;  // "\set_vfo_opt 1": the commands name their VFO
};

// The \dump_state reply in the protocol-1 layout that Hamlib's NET rigctl
// client reads, ending with "done": a receive range over what the clients can
// set (f from 0 to fref / 2, as the mapping shows it), no transmit range, the
// one VFO to get and set, and the ATT and RFPOWER levels.
std::string rigDumpState(RigFrequency mapping, double fiMHz, double frefMHz);

}  // namespace vextral
