// A rig-control session fed arbitrary bytes in arbitrary pieces. The first
// byte sets the scene (which frequency the clients see, whether the panel
// takes sets, how the bytes arrive). Checked: the line parser's commands are
// made of the line's own blank-free tokens; the replies are printable lines;
// nothing is answered once the session has finished; every set the panel gets
// is within 0 to fref / 2 and, for the output frequency, the value the
// client's decimal Hz asked for; a refusing panel gets no set at all.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "remote/endpoint.h"
#include "remote/rig_command.h"
#include "remote/rig_frequency.h"
#include "remote/rig_session.h"
#include "support/fuzzed_rig_panel.h"

namespace {

using namespace vextral;

constexpr const char* kTarget = "rig session";

[[noreturn]] void fail(const char* what) { test::fuzzFailure(kTarget, what); }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

void checkParsedLine(std::string_view line) {
  for (const RigCommand& command : parseRigLine(line)) {
    for (const std::string& argument : command.arguments) {
      if (argument.empty()) fail("an empty argument");
      for (const char c : argument) {
        if (isBlank(c)) fail("a blank inside an argument");
      }
      if (line.find(argument) == std::string_view::npos) fail("an argument not in the line");
    }
    if (command.kind == RigCommandKind::Unknown && !command.arguments.empty()) fail("arguments for an unknown command");
    if (command.kind == RigCommandKind::SetFrequency &&
        command.arguments.size() + (command.missingArguments ? 1 : 0) != 1) {
      fail("a frequency set without exactly one argument or a missing one");
    }
  }
}

// For the output frequency the set f is the client's Hz divided by a million.
bool asksFor(std::string_view line, double f) {
  for (const RigCommand& command : parseRigLine(line)) {
    if (command.kind != RigCommandKind::SetFrequency || command.arguments.empty()) continue;
    const std::string& hz = command.arguments[0];
    char* end = nullptr;
    const double value = std::strtod(hz.c_str(), &end);
    if (end != hz.c_str() + hz.size() || !std::isfinite(value)) continue;
    if (std::fabs(value / 1e6 - f) <= 1e-12 * std::fabs(f) + 1e-300) return true;
  }
  return false;
}

void checkOutputSet(std::string_view received, double f) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= received.size(); ++i) {
    if (i == received.size() || received[i] == '\n' || received[i] == '\r') {
      if (asksFor(received.substr(start, i - start), f)) return;
      start = i + 1;
    }
  }
  fail("a set that no frequency received asked for");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t scene = data[0];
  const auto mapping = static_cast<RigFrequency>(scene % 3);
  test::RecordingRigPanel panel;
  test::setUpFuzzedPanel(panel, scene);
  const std::size_t piece = 1 + (scene >> 4) * 7;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  RigSession session(panel, mapping);
  std::string replies;
  std::size_t offset = 0;
  // What the session has been given; a set comes from one of its lines.
  std::string received;
  for (std::size_t turn = 0; turn < 4 * input.size() + 8; ++turn) {
    if (offset < input.size()) {
      const std::string_view bytes = input.substr(offset, piece);
      session.receive(bytes);
      received += bytes;
      offset += bytes.size();
    }
    const bool wasFinished = session.finished();
    const std::size_t setsBefore = panel.sets.size();
    const std::size_t repliesBefore = replies.size();
    session.answer(replies);
    if (std::optional<PanelCommand> command = session.takeCommand()) {
      test::carryOutChecked(panel, *command, kTarget);
      session.complete(CommandOutcome::Done, replies);
    }
    if (session.awaitsOutcome()) fail("a reply left waiting after its command was completed");
    if (wasFinished && replies.size() != repliesBefore) fail("a reply after the session finished");
    if (mapping == RigFrequency::Output && panel.sets.size() != setsBefore) checkOutputSet(received, panel.f);
    if (offset == input.size() && !session.hasWork()) break;
  }
  if (session.hasWork()) fail("work left after every turn");
  if (!replies.empty() && replies.back() != '\n') fail("replies not ending a line");
  for (const char c : replies) {
    if (c != '\n' && (c < 0x20 || c > 0x7e)) fail("an unprintable reply byte");
  }

  // The parser alone, line by line.
  std::size_t start = 0;
  for (std::size_t i = 0; i <= input.size(); ++i) {
    if (i == input.size() || input[i] == '\n' || input[i] == '\r') {
      checkParsedLine(input.substr(start, i - start));
      start = i + 1;
    }
  }
  return 0;
}
