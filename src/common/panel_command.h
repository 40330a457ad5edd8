#pragma once

#include <optional>
#include <variant>

namespace vextral {

// A new output frequency in MHz, carried out as a value typed at the
// frequency prompt is: shown, then sent in a burst.
struct SetOutputFrequency {
  double fMHz = 0;
};

// A new attenuation in dB, 0 or more, carried out as a value typed at the
// attenuation prompt is: shown, then sent in a burst.
struct SetAttenuation {
  float att = 0;
};

// What a source other than the keys asks of the panel. The command loop
// carries each out where it waits on the main screen, one at a time, and
// says how it ended. A new kind of command is one more alternative here and
// one more case where the loop carries commands out.
using PanelCommand = std::variant<SetOutputFrequency, SetAttenuation>;

// How a command ended: carried out, or abandoned by an error that went on to
// the program's error trap.
enum class CommandOutcome { Done, Fault };

// Where the command loop takes commands from: it takes one, carries it out,
// then completes it with its outcome before it takes the next.
class CommandSource {
 public:
  virtual ~CommandSource() = default;
  // The oldest command waiting, once; nothing when none waits.
  virtual std::optional<PanelCommand> takeCommand() = 0;
  // The outcome of the command taken last.
  virtual void completeCommand(CommandOutcome outcome) = 0;
};

}  // namespace vextral
