#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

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

}  // namespace vextral::test
