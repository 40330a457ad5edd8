// A serial CAT session fed arbitrary bytes in arbitrary pieces. The first
// byte sets the scene (which frequency the clients see, whether the panel
// takes sets, the model, how the bytes arrive). Checked: every reply is a
// known answer or "?;" and ends in ";"; no more is kept than the waiting
// commands and one unfinished command; every set the panel gets is within 0
// to fref / 2 and comes from an "FA" command of the input; a refusing panel
// gets no set at all.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "remote/cat_session.h"
#include "remote/endpoint.h"
#include "remote/rig_frequency.h"
#include "support/fuzzed_rig_panel.h"

namespace {

using namespace vextral;

constexpr const char* kTarget = "cat session";

[[noreturn]] void fail(const char* what) { test::fuzzFailure(kTarget, what); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One reply as the dialect has them: a name of two capitals and its fields.
void checkReply(std::string_view reply) {
  if (reply == "?") return;
  if (reply.size() < 3) fail("a reply too short to be an answer");
  const std::string_view name = reply.substr(0, 2);
  const std::string_view fields = reply.substr(2);
  if (name == "IF") {
    if (reply.size() != 37) fail("a status of the wrong width");
    return;
  }
  if ((name == "FA" || name == "FB") && fields.size() != 11) fail("a frequency of the wrong width");
  for (const char c : fields) {
    if (!isDigit(c)) fail("a field that is not digits");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t scene = data[0];
  const auto mapping = static_cast<RigFrequency>(scene % 3);
  test::RecordingRigPanel panel;
  test::setUpFuzzedPanel(panel, scene);
  const CatModel model = (scene & 0x10) ? CatModel::Ts2000 : CatModel::Ts480;
  const std::size_t piece = 1 + (scene >> 5) * 11;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  CatSession session(panel, mapping, model);
  std::string replies;
  std::size_t offset = 0;
  for (std::size_t turn = 0; turn < 4 * input.size() + 8; ++turn) {
    if (offset < input.size()) {
      const std::string_view bytes = input.substr(offset, piece);
      session.receive(bytes);
      offset += bytes.size();
    }
    const std::size_t setsBefore = panel.sets.size();
    session.answer(replies);
    if (std::optional<PanelCommand> command = session.takeCommand()) {
      test::carryOutChecked(panel, *command, kTarget);
      session.complete(CommandOutcome::Done, replies);
    }
    if (session.awaitsOutcome()) fail("a reply left waiting after its command was completed");
    if (scene & 0x02 && turn % 7 == 6) session.endInput();  // a program closing the line now and then
    if (panel.sets.size() != setsBefore && input.find("FA") == std::string_view::npos) fail("a set without an FA");
    if (offset == input.size() && !session.hasWork()) break;
  }
  if (session.hasWork()) fail("work left after every turn");
  if (session.bufferedBytes() > CatSession::kMaxCommandLength) fail("more kept than one unfinished command");
  if (!replies.empty() && replies.back() != ';') fail("replies not ending a command");
  std::size_t start = 0;
  for (std::size_t end = replies.find(';'); end != std::string::npos; end = replies.find(';', start)) {
    checkReply(std::string_view(replies).substr(start, end - start));
    start = end + 1;
  }
  return 0;
}
