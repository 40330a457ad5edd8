#include "remote/rig_session.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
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

// The one VFO, and the names Hamlib's clients give it.
constexpr std::string_view kRigVfo = "VFOA";

bool isRigVfo(std::string_view name) {
  return name == kRigVfo || name == "VFO" || name == "currVFO" || name == "Main" || name == "MainA";
}

constexpr std::string_view kAttenuationLevel = "ATT";
constexpr std::string_view kPowerLevel = "RFPOWER";
// Hamlib's level bits: RIG_LEVEL_ATT (1 << 1) and RIG_LEVEL_RFPOWER (1 << 12).
constexpr std::string_view kLevels = "0x1002";

// The attenuation in whole dB, rounded as the panel rounds, never "-0".
std::string wholeDb(float att) {
  std::array<char, 64> text{};
  std::snprintf(text.data(), text.size(), "%.0f", static_cast<double>(att));
  return std::string_view(text.data()) == "-0" ? "0" : text.data();
}

std::string sixDecimals(double value) {
  std::array<char, 64> text{};
  std::snprintf(text.data(), text.size(), "%f", value);
  return text.data();
}

// The fraction of full output power that att leaves.
double powerFraction(float att) { return std::pow(10.0, -static_cast<double>(att) / 10); }

// Whole dB, as Hamlib's ATT level has them.
std::optional<float> attenuationFromDb(std::string_view text) {
  long db = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), db);
  if (error != std::errc() || end != text.data() + text.size() || db < 0) {
    return std::nullopt;
  }
  return static_cast<float>(db);
}

// A fraction of full output power above 0 and up to 1; 0 would ask for an
// attenuation no number of dB gives.
std::optional<float> attenuationFromPower(std::string_view text) {
  double fraction = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fraction);
  if (error != std::errc() || end != text.data() + text.size() || !(fraction > 0 && fraction <= 1)) {
    return std::nullopt;
  }
  return static_cast<float>(-10 * std::log10(fraction)) + 0.0f;  // -0 dB at full power is 0 dB
}

// The rig frequencies that f from 0 to top gives, in MHz.
std::pair<double, double> rigRange(RigFrequency mapping, double fi, double top) {
  switch (mapping) {
    case RigFrequency::Output:
      break;
    case RigFrequency::Upper:
      return {std::max(0.0, fi), fi + top};
    case RigFrequency::Lower:
      if (fi <= 0) return {-fi, top - fi};
      if (fi >= top) return {fi - top, fi};
      return {0.0, std::max(fi, top - fi)};
  }
  return {0.0, top};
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
  if (!command.vfo.empty()) {
    replies += ' ';
    replies += command.vfo;
  }
  for (const std::string& argument : command.arguments) {
    replies += ' ';
    replies += argument;
  }
  replies += command.separator;
  if (status == RigStatus::Ok) {
    for (const auto& [label, value] : values) {
      if (!label.empty()) {
        replies += label;
        replies += ": ";
      }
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

void RigSession::endInput() {
  if (!finished_ && !input_.empty() && !isLineEnd(input_.back())) input_ += '\n';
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
  return !finished_ && !awaiting_ && (line_.has_value() || peek(lineEnd) != Next::Nothing);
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
    line_.emplace(input_.substr(0, lineEnd));
    input_.erase(0, lineEnd + 1);
    if (runLine(replies)) return;
  }
  input_.clear();
}

bool RigSession::runLine(std::string& replies) {
  while (line_ && !finished_) {
    // Parsed as it goes: "\set_vfo_opt 1" changes how the rest of its line reads.
    std::optional<RigCommand> command = line_->next(vfoArguments_);
    if (!command) break;
    if (run(*command, replies)) return true;
  }
  line_.reset();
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
  if (command.missingArguments || (!command.vfo.empty() && !isRigVfo(command.vfo))) {
    appendReply(replies, command, RigStatus::InvalidParameter);
    return false;
  }
  switch (command.kind) {
    case RigCommandKind::GetFrequency:
      appendReply(replies, command, RigStatus::Ok, {{"Frequency", rigHz()}});
      return false;
    case RigCommandKind::SetFrequency:
    case RigCommandKind::SetLevel: {
      const RigStatus status = set(command);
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
      appendReply(replies, command, RigStatus::Ok);
      return false;
    case RigCommandKind::GetVfo:
      appendReply(replies, command, RigStatus::Ok, {{"VFO", std::string(kRigVfo)}});
      return false;
    case RigCommandKind::SetVfo:
      appendReply(replies, command, isRigVfo(command.arguments[0]) ? RigStatus::Ok : RigStatus::InvalidParameter);
      return false;
    case RigCommandKind::GetSplitVfo:
      appendReply(replies, command, RigStatus::Ok, {{"Split", "0"}, {"TX VFO", std::string(kRigVfo)}});
      return false;
    case RigCommandKind::GetPtt:
      appendReply(replies, command, RigStatus::Ok, {{"PTT", "0"}});
      return false;
    case RigCommandKind::GetPowerStat:
      appendReply(replies, command, RigStatus::Ok, {{"Power Status", "1"}});
      return false;
    case RigCommandKind::GetVfoInfo:
      appendVfoInfo(replies, command);
      return false;
    case RigCommandKind::SetVfoOption: {
      const std::string& option = command.arguments[0];
      const bool known = option == "0" || option == "1";
      if (known) vfoArguments_ = option == "1";
      appendReply(replies, command, known ? RigStatus::Ok : RigStatus::InvalidParameter);
      return false;
    }
    case RigCommandKind::GetLevel:
      appendLevel(replies, command);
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
      replies += rigDumpState(mapping_, panel_.intermediateFrequencyMHz(), panel_.referenceFrequencyMHz());
      if (command.separator != 0) appendStatus(replies, RigStatus::Ok);
      return false;
    case RigCommandKind::Quit:
      // As rigctld does, so that the client's close finds its reply.
      appendStatus(replies, RigStatus::Ok);
      finished_ = true;
      return false;
    case RigCommandKind::Unknown:
      appendReply(replies, command, RigStatus::NotAvailable);
      return false;
  }
  return false;
}

std::string RigSession::rigHz() const {
  return formatHz(rigFrequencyMHz(mapping_, panel_.outputFrequencyMHz(), panel_.intermediateFrequencyMHz()), 0);
}

void RigSession::appendVfoInfo(std::string& replies, const RigCommand& command) const {
  if (!isRigVfo(command.arguments[0])) {
    appendReply(replies, command, RigStatus::InvalidParameter);
    return;
  }
  appendReply(replies, command, RigStatus::Ok,
              {{"Freq", rigHz()},
               {"Mode", std::string(kRigMode)},
               {"Width", std::to_string(kRigPassbandHz)},
               {"Split", "0"},
               {"SatMode", "0"}});
}

void RigSession::appendLevel(std::string& replies, const RigCommand& command) const {
  const std::string& level = command.arguments[0];
  const float att = panel_.attenuationDb();
  if (level == kAttenuationLevel) {
    // rigctld labels no level value.
    appendReply(replies, command, RigStatus::Ok, {{"", wholeDb(att)}});
  } else if (level == kPowerLevel) {
    appendReply(replies, command, RigStatus::Ok, {{"", sixDecimals(powerFraction(att))}});
  } else {
    appendReply(replies, command, RigStatus::InvalidParameter);
  }
}

RigStatus RigSession::set(const RigCommand& command) {
  // Refused before the value is even looked at: nothing changes under the operator.
  if (!panel_.acceptsSets()) return RigStatus::Rejected;
  std::optional<PanelCommand> wanted;
  if (command.kind == RigCommandKind::SetFrequency) {
    wanted = frequencySet(command);
  } else {
    const std::string& level = command.arguments[0];
    const std::string& value = command.arguments[1];
    if (level != kAttenuationLevel && level != kPowerLevel) return RigStatus::NotAvailable;
    const std::optional<float> att =
        level == kAttenuationLevel ? attenuationFromDb(value) : attenuationFromPower(value);
    if (att) wanted = SetAttenuation{*att};
  }
  if (!wanted || !panel_.programmable(*wanted)) return RigStatus::InvalidParameter;
  parked_ = std::move(wanted);
  return RigStatus::Ok;
}

std::optional<PanelCommand> RigSession::frequencySet(const RigCommand& command) const {
  const auto f = outputForRigHz(mapping_, command.arguments[0], panel_.outputFrequencyMHz(),
                                panel_.intermediateFrequencyMHz(), panel_.referenceFrequencyMHz());
  if (!f) return std::nullopt;
  return SetOutputFrequency{*f};
}

SessionFactory rigSessions(SessionPanel& panel, RigFrequency mapping) {
  return [&panel, mapping] { return std::make_unique<RigSession>(panel, mapping); };
}

std::string rigDumpState(RigFrequency mapping, double fiMHz, double frefMHz) {
  // Every mode up to the packet ones, so that no client refuses its own mode
  // before asking; the server takes any.
  constexpr std::string_view kModes = "0x1fff";
  std::string dump = "1\n2\n0\n";  // protocol version, rig model (NET rigctl), ITU region
  const double top = frefMHz / 2;
  if (top > 0) {
    const auto [low, high] = rigRange(mapping, fiMHz, top);
    if (high > low) {
      dump += formatHz(low, 6) + ' ' + formatHz(high, 6) + ' ' + std::string(kModes) + " -1 -1 0x1 0x1\n";
    }
  }
  dump += "0 0 0 0 0 0 0\n";  // end of the receive ranges
  dump += "0 0 0 0 0 0 0\n";  // no transmit range
  dump += std::string(kModes) + " 1\n0 0\n";  // tuning steps: 1 Hz
  dump += std::string(kModes) + " " + std::to_string(kRigPassbandHz) + "\n0 0\n";  // filters
  dump += "0\n0\n0\n0\n";  // max RIT, XIT, IF shift; announces
  dump += "\n\n";          // no preamplifier, no attenuator steps: ATT takes any
  // No functions; the levels to get and to set; no parameters.
  dump += "0x0\n0x0\n" + std::string(kLevels) + "\n" + std::string(kLevels) + "\n0x0\n0x0\n";
  dump +=
      "vfo_ops=0x0\nptt_type=0x0\ntargetable_vfo=0x0\nhas_set_vfo=1\nhas_get_vfo=1\n"
      "has_set_freq=1\nhas_get_freq=1\ndone\n";
  return dump;
}

}  // namespace vextral
