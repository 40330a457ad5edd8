#pragma once

#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/panel_command.h"
#include "common/program_error.h"
#include "remote/endpoint.h"

namespace vextral::test {

// A panel with settable values that keeps every set it carries out, or
// fails them as a burst's error would.
class RecordingRigPanel final : public SessionPanel {
 public:
  double f = 7.0;
  double fi = 0.455;
  double fref = 300.0;
  float att = 10.0f;
  bool accepting = true;
  bool failing = false;  // sets raise "Overflow"
  bool programs = true;  // false: no value can be programmed
  // Beyond it no attenuation can be programmed.
  float maxProgrammableAttenuationDb = std::numeric_limits<float>::infinity();
  std::vector<double> sets;
  std::vector<float> attenuationSets;

  double outputFrequencyMHz() const override { return f; }
  double intermediateFrequencyMHz() const override { return fi; }
  double referenceFrequencyMHz() const override { return fref; }
  float attenuationDb() const override { return att; }
  bool acceptsSets() const override { return accepting; }
  bool programmable(const PanelCommand& command) const override {
    const auto* set = std::get_if<SetAttenuation>(&command);
    return programs && (set == nullptr || set->att <= maxProgrammableAttenuationDb);
  }

  // As the command loop carries the command out, burst included.
  void carryOut(const PanelCommand& command) {
    if (failing) throw ProgramError("Overflow");
    if (const auto* set = std::get_if<SetAttenuation>(&command)) {
      attenuationSets.push_back(set->att);
      att = set->att;
      return;
    }
    const double value = std::get<SetOutputFrequency>(command).fMHz;
    sets.push_back(value);
    f = value;
  }

  // What the command loop does with what a source parked: each command
  // carried out in turn and completed with its outcome; a fault goes on after
  // its source has been told.
  void carryOutParked(CommandSource& source) {
    while (std::optional<PanelCommand> command = source.takeCommand()) {
      try {
        carryOut(*command);
      } catch (...) {
        source.completeCommand(CommandOutcome::Fault);
        throw;
      }
      source.completeCommand(CommandOutcome::Done);
    }
  }

  // One turn of a session as its transport and the command loop give it:
  // its replies, then the command it parked carried out and completed.
  void answerTurn(Session& session, std::string& replies) {
    session.answer(replies);
    if (std::optional<PanelCommand> command = session.takeCommand()) {
      try {
        carryOut(*command);
      } catch (...) {
        session.complete(CommandOutcome::Fault, replies);
        throw;
      }
      session.complete(CommandOutcome::Done, replies);
    }
  }
};

}  // namespace vextral::test
