#include "remote/cat_session.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "remote/rig_session.h"

namespace vextral {

namespace {

// The frequency field of FA, FB and IF: Hz in eleven digits.
constexpr std::size_t kFrequencyDigits = 11;
constexpr std::string_view kError = "?;";

bool isDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isSpacing(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Hz in the field's digits, or nothing when it does not fit.
std::optional<std::string> frequencyField(double mhz) {
  std::string hz = formatHz(mhz, 0);
  if (!isDigits(hz) || hz.size() > kFrequencyDigits) return std::nullopt;
  return std::string(kFrequencyDigits - hz.size(), '0') + hz;
}

}  // namespace

std::optional<CatModel> parseCatModel(std::string_view text) {
  if (text == "ts480") return CatModel::Ts480;
  if (text == "ts2000") return CatModel::Ts2000;
  return std::nullopt;
}

void CatSession::receive(std::string_view bytes) {
  if (discarding_) {
    const std::size_t end = bytes.find(';');
    if (end == std::string_view::npos) return;
    bytes.remove_prefix(end + 1);
    discarding_ = false;
  }
  input_ += bytes;
  // Bytes that can no longer be part of a command are not kept.
  const std::size_t lastEnd = input_.rfind(';');
  const std::size_t open = lastEnd == std::string::npos ? 0 : lastEnd + 1;
  if (input_.size() - open > kMaxCommandLength) {
    input_.erase(open);
    discarding_ = true;
  }
}

void CatSession::endInput() {
  const std::size_t lastEnd = input_.rfind(';');
  input_.erase(lastEnd == std::string::npos ? 0 : lastEnd + 1);
  discarding_ = false;
}

void CatSession::answer(std::string& replies) {
  while (!awaiting_) {
    const std::size_t end = input_.find(';');
    if (end == std::string::npos) return;
    std::string command = input_.substr(0, end);
    input_.erase(0, end + 1);
    const auto start = std::find_if_not(command.begin(), command.end(), isSpacing);
    command.erase(command.begin(), start);
    if (command.size() > kMaxCommandLength) continue;  // came in one piece with its ";"
    if (run(command, replies)) return;
  }
}

bool CatSession::run(std::string_view command, std::string& replies) {
  const std::string_view name = command.substr(0, 2);
  const std::string_view value = command.size() > 2 ? command.substr(2) : std::string_view{};
  const bool read = command.size() == 2;
  const auto reply = [&replies](std::string_view text) {
    replies += text;
    replies += ';';
  };
  if (command == "?") {
    // The rig's own error answer, never a command: a program that left echo
    // on sends our answers back, and answering them would never end.
  } else if (read && name == "ID") {
    reply(model_ == CatModel::Ts480 ? "ID020" : "ID019");
  } else if (name == "FA" && !read) {
    parked_ = frequencySet(value);
    if (parked_) {
      awaiting_ = true;
      return true;
    }
    replies += kError;
  } else if (read && (name == "FA" || name == "FB")) {
    appendFrequency(replies, name);
  } else if (read && name == "IF") {
    const std::string status = ifStatus();
    replies += status.empty() ? std::string(kError) : status;
  } else if (read && name == "FW") {
    reply("FW" + std::to_string(kRigPassbandHz));
  } else if (read && (name == "PS" || name == "AI" || name == "MD" || name == "FR" || name == "FT")) {
    // Always on, no auto information, USB, receiving and sending on VFO A.
    reply(std::string(name) + (name == "PS" ? "1" : name == "MD" ? "2" : "0"));
  } else if (command == "PS1" || command == "AI0" || command == "FR0" || command == "FT0" || command == "RX" ||
             (name == "MD" && value.size() == 1 && isDigits(value)) ||
             (name == "FW" && value.size() == 4 && isDigits(value)) ||
             (name == "FB" && value.size() <= kFrequencyDigits && isDigits(value))) {
    // Taken as a rig that already is so: a synthesizer has no other state for
    // them, and refusing would stop programs that set them while opening.
  } else {
    replies += kError;
  }
  return false;
}

void CatSession::appendFrequency(std::string& replies, std::string_view name) const {
  const auto field = frequencyField(rigFrequencyMHz(mapping_, panel_.outputFrequencyMHz(),
                                                    panel_.intermediateFrequencyMHz()));
  if (!field) {
    replies += kError;
    return;
  }
  replies += name;
  replies += *field;
  replies += ';';
}

// The 37 characters of the TS-480 and TS-2000 "IF" answer, then ";": the
// frequency, the step (blank), RIT/XIT offset and switches, memory channel,
// receiving, USB, VFO A, no scan, no split, no tone. Empty when the frequency
// does not fit its field.
std::string CatSession::ifStatus() const {
  const auto field = frequencyField(rigFrequencyMHz(mapping_, panel_.outputFrequencyMHz(),
                                                    panel_.intermediateFrequencyMHz()));
  if (!field) return {};
  return "IF" + *field + "     " + "+0000" + "000" + "00" + "0" + "2" + "0" + "0" + "0" + "0" + "00" + "0" + ";";
}

std::optional<PanelCommand> CatSession::frequencySet(std::string_view digits) const {
  if (digits.size() > kFrequencyDigits || !isDigits(digits)) return std::nullopt;
  if (!panel_.acceptsSets()) return std::nullopt;
  const auto f = outputForRigHz(mapping_, digits, panel_.outputFrequencyMHz(), panel_.intermediateFrequencyMHz(),
                                panel_.referenceFrequencyMHz());
  if (!f || !panel_.programmable(SetOutputFrequency{*f})) return std::nullopt;
  return SetOutputFrequency{*f};
}

std::optional<PanelCommand> CatSession::takeCommand() {
  std::optional<PanelCommand> taken = std::move(parked_);
  parked_.reset();
  return taken;
}

void CatSession::complete(CommandOutcome outcome, std::string& replies) {
  if (!awaiting_) return;
  if (outcome == CommandOutcome::Fault) replies += kError;
  awaiting_ = false;
  parked_.reset();
}

SessionFactory catSessions(SessionPanel& panel, RigFrequency mapping, CatModel model) {
  return [&panel, mapping, model] { return std::make_unique<CatSession>(panel, mapping, model); };
}

}  // namespace vextral
