#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "common/panel_command.h"
#include "remote/endpoint.h"
#include "support/recording_rig_panel.h"

namespace vextral::test {

// Everything the session answers to input, in as many turns as it takes,
// its sets carried out on panel.
inline std::string answerAll(RecordingRigPanel& panel, Session& session, std::string_view input) {
  session.receive(input);
  std::string replies;
  for (int turn = 0; turn < 1000 && session.hasWork(); ++turn) panel.answerTurn(session, replies);
  EXPECT_FALSE(session.hasWork());
  return replies;
}

// A set the session was just given is parked: nothing is answered and the
// transport has nothing to do meanwhile; the command, a set of fMHz, is taken
// once, and the reply still waits for its outcome.
inline void expectSetParked(Session& session, double fMHz, std::string& replies) {
  session.answer(replies);
  EXPECT_EQ(replies, "");
  EXPECT_TRUE(session.awaitsOutcome());
  EXPECT_FALSE(session.hasWork()) << "nothing for the transport to do meanwhile";
  const std::optional<PanelCommand> command = session.takeCommand();
  ASSERT_TRUE(command);
  EXPECT_EQ(std::get<SetOutputFrequency>(*command).fMHz, fMHz);
  EXPECT_FALSE(session.takeCommand()) << "taken once";
  session.answer(replies);
  EXPECT_EQ(replies, "") << "still waiting for the outcome";
}

}  // namespace vextral::test
