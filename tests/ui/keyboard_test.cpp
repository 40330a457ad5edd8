/*
 * Checks how a Keyboard shows the screen, sleeps and hands out keys, using scripted doubles in
 * place of a real terminal. Keys given to type() are there for the next poll, while each then()
 * step arrives only at a further wait. The fixture's screen, display, keys and events are shared
 * with the Keyboard, so a test changes them directly and then reads the counters the doubles keep.
 * The last recorded frame shows what was on view at a given moment.
 */
#include "ui/keyboard.h"
#include "ui/panel_frame.h"

#include <gtest/gtest.h>

#include "common/program_error.h"
#include "ui/key_codes.h"
#include "support/recording_display.h"
#include "support/scripted_events.h"
#include "support/scripted_keys.h"
#include "ui/text_screen.h"

namespace vextral {
namespace {

using test::keysFrom;
using test::ScriptedKeySource;
using test::RecordingDisplay;

class KeyboardTest : public ::testing::Test {
 protected:
  TextScreen screen;
  RecordingDisplay display;
  ScriptedKeySource keys;
  EventWait events;
  // Members are initialised in the order they are declared, so the presenter and the keyboard must
  // stay below the objects they are built from.
  FramePresenter frames{screen, display};
  Keyboard keyboard{frames, keys, events};
};

TEST_F(KeyboardTest, PollWithNoKeyReturnsTheEmptyCode) {
  EXPECT_EQ(keyboard.pollKey(), "");
  // An empty code must come back without sleeping, which is what sets a poll apart from waitKey().
  EXPECT_EQ(keys.waits, 0u);
}

TEST_F(KeyboardTest, KeysComeOutOnePerPollOldestFirst) {
  keys.type(keysFrom({"a", keys::kF7, "A", keys::kSpace, keys::kEsc}));
  EXPECT_EQ(keyboard.pollKey(), "a");
  EXPECT_EQ(keyboard.pollKey(), keys::kF7);
  EXPECT_EQ(keyboard.pollKey(), "A");
  EXPECT_EQ(keyboard.pollKey(), " ");
  EXPECT_EQ(keyboard.pollKey(), "\x1B");
  EXPECT_EQ(keyboard.pollKey(), "");
}

TEST_F(KeyboardTest, PresentsTheScreenOnlyWhenItHasChanged) {
  keyboard.pollKey();
  EXPECT_EQ(display.presents, 1u) << "the first poll shows the screen as it is";
  keyboard.pollKey();
  keyboard.waitUntilKeyWaiting();
  EXPECT_EQ(display.presents, 1u);

  screen.writeLine("value");
  keyboard.pollKey();
  keyboard.pollKey();
  EXPECT_EQ(display.presents, 2u);
  EXPECT_EQ(display.presentedRevision, screen.revision());

  // Row 1, column 1 is where the first write began, so the second puts equal characters into the
  // same cells.
  screen.moveCursor(1, 1);
  screen.writeLine("value");
  keyboard.pollKey();
  EXPECT_EQ(display.presents, 2u) << "the same text written again changes nothing";
}

TEST_F(KeyboardTest, ScreenIsShownBeforeTheKeyIsTaken) {
  keys.type(keysFrom({"x"}));
  screen.writeLine("prompt");
  EXPECT_EQ(keyboard.pollKey(), "x");
  EXPECT_EQ(display.lastFrame.substr(0, 7), "prompt\n");
}

TEST_F(KeyboardTest, WaitKeySleepsUntilTheOperatorTypes) {
  keys.then(keysFrom({keys::kEnter}));
  screen.writeLine("?");
  EXPECT_EQ(keyboard.waitKey(), "\r");
  EXPECT_GE(keys.waits, 1u);
  EXPECT_EQ(display.presents, 1u);
}

TEST_F(KeyboardTest, WaitUntilKeyWaitingShowsTheScreenAndSleepsOnce) {
  keys.then(keysFrom({"q"}));
  screen.writeLine("idle");
  keyboard.waitUntilKeyWaiting();
  EXPECT_EQ(display.presents, 1u);
  EXPECT_EQ(keys.waits, 1u);
  EXPECT_EQ(keyboard.pollKey(), "q");
}

TEST_F(KeyboardTest, WaitKeyServesTheOtherSourcesAndShowsWhatTheyChanged) {
  test::ScriptedEventSource remote;
  std::string shownBeforeTheKey;
  // The first event changes the screen and the second copies the frame then on display, so the
  // copy holds the change only if a frame goes out between the two waits.
  remote.then([&] { screen.writeLine("remote"); }).then([&] { shownBeforeTheKey = display.lastFrame; });
  events.add(remote);
  // Two waits bring no key, which leaves room for both remote events before "k" ends the call.
  keys.then({}).then({}).then(keysFrom({"k"}));
  EXPECT_EQ(keyboard.waitKey(), "k");
  EXPECT_EQ(remote.handled, 2u);
  EXPECT_EQ(shownBeforeTheKey.substr(0, 7), "remote\n") << "the change is shown at the next wait";
}

TEST_F(KeyboardTest, WaitUntilKeyWaitingReturnsAfterAnotherSourcesEvent) {
  test::ScriptedEventSource remote;
  bool handled = false;
  remote.then([&] { handled = true; });
  events.add(remote);
  // The first wait brings no key, so only the remote event can end it.
  keys.then({}).then(keysFrom({"k"}));
  keyboard.waitUntilKeyWaiting();
  EXPECT_TRUE(handled);
  EXPECT_EQ(keyboard.pollKey(), "") << "the key comes only at a later wait";
}

TEST_F(KeyboardTest, DiscardDropsTypeaheadButNotLaterKeys) {
  keys.type(keysFrom({"abc"}));
  keys.then(keysFrom({"d"}));
  keyboard.discardTypeahead();
  EXPECT_EQ(keys.discarded, 3u);
  EXPECT_EQ(keyboard.waitKey(), "d");
}

TEST_F(KeyboardTest, BellGoesToTheDisplayWithTheNextFrameAndLeavesTheScreen) {
  // Uses up the first presentation, so that the extra frame counted below can come only from the
  // bell.
  keyboard.presentIfChanged();
  const auto revision = screen.revision();
  const auto presents = display.presents;
  keyboard.soundBell();
  EXPECT_EQ(display.bells, 0u);
  EXPECT_EQ(keyboard.pollKey(), "");
  EXPECT_EQ(display.bells, 1u);
  EXPECT_EQ(display.presents, presents + 1);
  keyboard.presentIfChanged();
  EXPECT_EQ(display.bells, 1u) << "rung once";
  EXPECT_EQ(screen.revision(), revision);
}

TEST_F(KeyboardTest, EndOfInputReachesTheCaller) {
  // Holds one key and then ends: the first poll still gets "1", and only the next read meets the
  // error.
  ScriptedKeySource ended(keysFrom({"1"}), ScriptedKeySource::AtEnd::EndOfInput);
  FramePresenter kFrames{screen, display};
  Keyboard k(kFrames, ended, events);
  EXPECT_EQ(k.pollKey(), "1");
  try {
    k.waitKey();
    // Reached only when waitKey() returns instead of throwing.
    ADD_FAILURE() << "no error at the end of the input";
  } catch (const ProgramError& error) {
    EXPECT_STREQ(error.what(), "Input past end of file");
  }
}

TEST(KeyboardRedirection, RedirectedWhenKeysOrScreenAre) {
  struct Case {
    bool keys;
    bool screen;
    bool redirected;
  };
  for (const Case& c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true},
                        Case{true, true, true}}) {
    TextScreen screen;
    test::RecordingDisplay display;
    display.redirected = c.screen;
    ScriptedKeySource keys;
    keys.setRedirected(c.keys);
    EventWait events;
    FramePresenter frames(screen, display);
    EXPECT_EQ(Keyboard(frames, keys, events).isRedirected(), c.redirected)
        << "keys " << c.keys << ", screen " << c.screen;
  }
}

}  // namespace
}  // namespace vextral
