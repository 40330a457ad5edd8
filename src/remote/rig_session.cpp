#include "remote/rig_session.h"

#include <initializer_list>
#include <memory>
#include <utility>

namespace vextral {

namespace {

bool isJunk(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte < 0x20 && c != '\t' && c != '\r' && c != '\n') || byte >= 0x7f;
}

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

void appendStatus(std::string& replies, RigStatus status) {
  replies += "RPRT ";
  replies += std::to_string(static_cast<int>(status));
  replies += '\n';
}

using Values = std::initializer_list<std::pair<std::string_view, std::string>>;

// rigctld's layout: plain, a read gives its values a line each and a set or
// an error "RPRT n"; extended, a header with the name and the arguments, the
// labelled values, then "RPRT n", all separated by the mode's separator.
void appendReply(std::string& replies, const RigCommand& command, RigStatus status, Values values = {}) {
  if (command.separator == 0) {
    if (status != RigStatus::Ok || values.size() == 0) {
      appendStatus(replies, status);
      return;
    }
    for (const auto& [label, value] : values) {
      replies += value;
      replies += '\n';
    }
    return;
  }
  replies += command.name;
  replies += ':';
  for (const std::string& argument : command.arguments) {
    replies += ' ';
    replies += argument;
  }
  replies += command.separator;
  if (status == RigStatus::Ok) {
    for (const auto& [label, value] : values) {
      replies += label;
      replies += ": ";
      replies += value;
      replies += command.separator;
    }
  }
  appendStatus(replies, status);
}

}  // namespace

void RigSession::receive(std::string_view bytes) {
  if (!finished_) input_ += bytes;
}

RigSession::Next RigSession::peek(std::size_t& lineEnd) const {
  std::size_t i = 0;
  for (; i < input_.size() && !isLineEnd(input_[i]); ++i) {
    if (isJunk(input_[i])) return Next::Fault;
  }
  if (i > kMaxLineLength) return Next::Fault;
  if (i == input_.size()) return Next::Nothing;
  lineEnd = i;
  return Next::Line;
}

bool RigSession::hasWork() const {
  std::size_t lineEnd = 0;
  return !finished_ && !awaiting_ && (!line_.empty() || peek(lineEnd) != Next::Nothing);
}

void RigSession::answer(std::string& replies) {
  if (awaiting_) return;
  if (runLine(replies)) return;
  while (!finished_) {
    std::size_t lineEnd = 0;
    const Next next = peek(lineEnd);
    if (next == Next::Nothing) return;
    if (next == Next::Fault) {
      appendStatus(replies, RigStatus::ProtocolError);
      finished_ = true;
      break;
    }
    const std::vector<RigCommand> commands = parseRigLine(input_.substr(0, lineEnd));
    input_.erase(0, lineEnd + 1);
    line_.assign(commands.begin(), commands.end());
    if (runLine(replies)) return;
  }
  input_.clear();
}

bool RigSession::runLine(std::string& replies) {
  while (!line_.empty() && !finished_) {
    const RigCommand command = std::move(line_.front());
    line_.pop_front();
    if (run(command, replies)) return true;
  }
  line_.clear();
  return false;
}

std::optional<PanelCommand> RigSession::takeCommand() {
  std::optional<PanelCommand> taken = std::move(parked_);
  parked_.reset();
  return taken;
}

void RigSession::complete(CommandOutcome outcome, std::string& replies) {
  if (!awaiting_) return;
  appendReply(replies, *awaiting_, outcome == CommandOutcome::Done ? RigStatus::Ok : RigStatus::InternalError);
  awaiting_.reset();
  parked_.reset();
}

bool RigSession::run(const RigCommand& command, std::string& replies) {
  switch (command.kind) {
    case RigCommandKind::GetFrequency: {
      const double mhz = rigFrequencyMHz(mapping_, panel_.outputFrequencyMHz(), panel_.intermediateFrequencyMHz());
      appendReply(replies, command, RigStatus::Ok, {{"Frequency", formatHz(mhz, 0)}});
      return false;
    }
    case RigCommandKind::SetFrequency: {
      const RigStatus status = setFrequency(command);
      if (parked_) {
        awaiting_ = command;
        return true;
      }
      appendReply(replies, command, status);
      return false;
    }
    case RigCommandKind::GetMode:
      appendReply(replies, command, RigStatus::Ok,
                  {{"Mode", std::string(kRigMode)}, {"Passband", std::to_string(kRigPassbandHz)}});
      return false;
    case RigCommandKind::SetMode:
      // The synthesizer has no modes; taking any keeps mode-setting clients content.
      appendReply(replies, command, command.missingArguments ? RigStatus::InvalidParameter : RigStatus::Ok);
      return false;
    case RigCommandKind::CheckVfo:
      appendReply(replies, command, RigStatus::Ok, {{"ChkVFO", "0"}});
      return false;
    case RigCommandKind::GetLockMode:
      appendReply(replies, command, RigStatus::Ok, {{"Locked", "0"}});
      return false;
    case RigCommandKind::DumpState:
      if (command.separator != 0) {
        replies += command.name;
        replies += ':';
        replies += command.separator;
      }
      replies += rigDumpState(panel_.referenceFrequencyMHz());
      if (command.separator != 0) appendStatus(replies, RigStatus::Ok);
      return false;
    case RigCommandKind::Quit:
      finished_ = true;
      return false;
    case RigCommandKind::Unknown:
      appendReply(replies, command, RigStatus::NotAvailable);
      return false;
  }
  return false;
}

// Parks the set when the panel takes it; else the reason it is refused.
RigStatus RigSession::setFrequency(const RigCommand& command) {
  if (command.missingArguments) return RigStatus::InvalidParameter;
  if (!panel_.acceptsSets()) return RigStatus::Rejected;
  const auto f = outputForRigHz(mapping_, command.arguments[0], panel_.outputFrequencyMHz(),
                                panel_.intermediateFrequencyMHz(), panel_.referenceFrequencyMHz());
  if (!f) return RigStatus::InvalidParameter;
  parked_ = SetOutputFrequency{*f};
  return RigStatus::Ok;
}

SessionFactory rigSessions(SessionPanel& panel, RigFrequency mapping) {
  return [&panel, mapping] { return std::make_unique<RigSession>(panel, mapping); };
}

std::string rigDumpState(double frefMHz) {
  // Every mode up to the packet ones, so that no client refuses its own mode
  // before asking; the server takes any.
  constexpr std::string_view kModes = "0x1fff";
  std::string dump = "1\n2\n0\n";  // protocol version, rig model (NET rigctl), ITU region
  const double top = frefMHz / 2;
  if (top > 0) {
    dump += "0.000000 " + formatHz(top, 6) + ' ' + std::string(kModes) + " -1 -1 0x1 0x1\n";
  }
  dump += "0 0 0 0 0 0 0\n";  // end of the receive ranges
  dump += "0 0 0 0 0 0 0\n";  // no transmit range
  dump += std::string(kModes) + " 1\n0 0\n";  // tuning steps: 1 Hz
  dump += std::string(kModes) + " " + std::to_string(kRigPassbandHz) + "\n0 0\n";  // filters
  dump += "0\n0\n0\n0\n";  // max RIT, XIT, IF shift; announces
  dump += "\n\n";          // no preamplifier, no attenuator
  dump += "0x0\n0x0\n0x0\n0x0\n0x0\n0x0\n";  // no functions, levels or parameters to get or set
  dump +=
      "vfo_ops=0x0\nptt_type=0x0\ntargetable_vfo=0x0\nhas_set_vfo=0\nhas_get_vfo=0\n"
      "has_set_freq=1\nhas_get_freq=1\ndone\n";
  return dump;
}

}  // namespace vextral
