/*
 * Checks how StreamKeySource turns a byte stream into key codes: a plain byte is one key, while a
 * zero byte joins with the byte after it into an extended key. The PipeInput tests write to a pipe
 * and poll its read end; the last test reads a regular file. poll answers without waiting: it
 * gives a key, nullopt when none is complete yet, or a ProgramError once the input has ended and
 * its keys are taken.
 */
#include "ui/stream_key_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/pipe.h"
#include "support/wait_for_key.h"
#include "common/program_error.h"
#include "ui/key_codes.h"

namespace vextral {
namespace {

using test::waitForKey;

using namespace std::chrono_literals;

class PipeInput : public ::testing::Test {
 protected:
  void send(std::string_view bytes) const { pipe_.send(bytes); }
  void closeWriter() { pipe_.closeWriter(); }
  // Every key available now.
  std::vector<KeyCode> drain(StreamKeySource& source) {
    std::vector<KeyCode> keys;
    while (auto key = source.poll()) keys.push_back(*key);
    return keys;
  }
  // ADD_FAILURE records a failure without throwing, so a poll that returns normally is reported
  // here instead of passing unnoticed.
  static void expectEndOfInput(StreamKeySource& source) {
    try {
      source.poll();
      ADD_FAILURE() << "a key after the end of the input";
    } catch (const ProgramError& error) {
      EXPECT_STREQ(error.what(), "Input past end of file");
    }
  }

  test::Pipe pipe_;
};

TEST_F(PipeInput, EachByteIsOneKeyAndZeroStartsAnExtendedKey) {
  StreamKeySource source(pipe_.readEnd);
  send(std::string("f1") + std::string(keys::kF1) + "\r" + std::string(keys::kRight) +
       std::string(keys::kCtrlBreak) + "M");
  EXPECT_EQ(drain(source), (std::vector<KeyCode>{"f", "1", KeyCode(keys::kF1), "\r", KeyCode(keys::kRight),
                                                 KeyCode(keys::kCtrlBreak), "M"}));
}

TEST_F(PipeInput, PollReturnsAtOnceWhenNothingHasArrived) {
  StreamKeySource source(pipe_.readEnd);
  EXPECT_EQ(source.poll(), std::nullopt);
  EXPECT_FALSE(waitForKey(source, 10ms));
  send("k");
  EXPECT_TRUE(waitForKey(source, 10s));
  EXPECT_EQ(source.poll(), "k");
  EXPECT_EQ(source.poll(), std::nullopt);
}

TEST_F(PipeInput, ExtendedKeySplitAcrossWritesWaitsForItsScanCode) {
  StreamKeySource source(pipe_.readEnd);
  // The explicit length is needed: built from the literal alone, the view would stop at the zero
  // and be empty.
  send(std::string_view("\0", 1));
  EXPECT_EQ(source.poll(), std::nullopt);
  EXPECT_FALSE(waitForKey(source, 10ms));
  send("H");
  EXPECT_EQ(source.poll(), keys::kUp);
}

TEST_F(PipeInput, KeysArrivingOverTimeComeOutInOrder) {
  StreamKeySource source(pipe_.readEnd);
  std::vector<KeyCode> got;
  for (std::string_view batch : {std::string_view("ab"), keys::kDown, std::string_view("c")}) {
    send(batch);
    for (auto keys = drain(source); const KeyCode& key : keys) got.push_back(key);
  }
  EXPECT_EQ(got, (std::vector<KeyCode>{"a", "b", KeyCode(keys::kDown), "c"}));
}

TEST_F(PipeInput, KeysTypedWhileBusyAreKeptForLaterPolls) {
  StreamKeySource source(pipe_.readEnd);
  send("1");
  send("2");
  send("3");
  EXPECT_EQ(source.poll(), "1");
  EXPECT_EQ(source.poll(), "2");
  EXPECT_EQ(source.poll(), "3");
}

TEST_F(PipeInput, EndOfInputIsAnErrorOnceEveryKeyIsTaken) {
  StreamKeySource source(pipe_.readEnd);
  send("q");
  closeWriter();
  EXPECT_TRUE(waitForKey(source, 10s));
  EXPECT_EQ(source.poll(), "q");
  // The end of the input counts as something to read, so a waiting caller wakes and meets the
  // error instead of sleeping on.
  EXPECT_TRUE(waitForKey(source, 10s)) << "a poll would now raise the error";
  expectEndOfInput(source);
  expectEndOfInput(source);
}

TEST_F(PipeInput, LoneZeroAtTheEndIsStillAKey) {
  StreamKeySource source(pipe_.readEnd);
  send(std::string_view("x\0", 2));
  closeWriter();
  EXPECT_EQ(source.poll(), "x");
  // With the writer closed no scan code can follow, so the held zero is released as a key of one
  // byte.
  EXPECT_EQ(source.poll(), KeyCode(1, '\0'));
  expectEndOfInput(source);
}

TEST_F(PipeInput, WaitWakesWhenAKeyArrives) {
  StreamKeySource source(pipe_.readEnd);
  std::thread typist([this] {
    std::this_thread::sleep_for(20ms);
    send("z");
  });
  // EXPECT rather than ASSERT, because leaving the test here would destroy a thread not yet
  // joined, which ends the whole program.
  EXPECT_TRUE(waitForKey(source, 30s));
  typist.join();
  EXPECT_EQ(source.poll(), "z");
}

TEST_F(PipeInput, DiscardKeepsTheScriptAndTheSourceIsRedirected) {
  StreamKeySource source(pipe_.readEnd);
  send("ab");
  EXPECT_EQ(source.poll(), "a");
  source.discardPending();
  EXPECT_EQ(source.poll(), "b");
  EXPECT_TRUE(source.isRedirected());
}

TEST(FileInput, ReadsAFileToItsEnd) {
  // mkstemp writes the chosen name over the X's, so this must be a writable array; remove uses the
  // same name later.
  char path[] = "/tmp/vextral-keys-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string content = std::string("5") + std::string(keys::kPgDn) + "\x1B";
  ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  // The write left the offset at the end; without going back, the source would find no bytes.
  ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
  StreamKeySource source(fd);
  EXPECT_EQ(source.poll(), "5");
  EXPECT_EQ(source.poll(), keys::kPgDn);
  EXPECT_EQ(source.poll(), "\x1B");
  EXPECT_THROW(source.poll(), ProgramError);
  ::close(fd);
  std::remove(path);
}

}  // namespace
}  // namespace vextral
