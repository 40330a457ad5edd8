#include "link/port_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#if __has_include(<sys/io.h>)
#include "link/direct_io_port.h"
#endif
#include "support/temp_dir.h"

namespace vextral {
namespace {

using test::TempDir;

constexpr const char* kBusy = "busy, another program drives it";

TEST(PortLock, IsNamedAfterTheBase) {
  EXPECT_EQ(directIoLockFile(0x378, "/run/lock"), "/run/lock/vextral-io-0x378.lock");
  EXPECT_EQ(directIoLockFile(0xbc00, "/tmp"), "/tmp/vextral-io-0xbc00.lock");
}

// The second claim is refused at once instead of waiting; another port's
// lock, and the port's once it is given up, are free.
TEST(PortLock, OneHolderAtATimeRefusingTheOthersAtOnce) {
  TempDir dir;
  const auto first = directIoLockFile(0x378, dir.path());
  PortLock holder;
  ASSERT_TRUE(holder.take(first).ok());
  PortLock second;
  EXPECT_EQ(second.take(first).reason(), kBusy);
  PortLock other;
  EXPECT_TRUE(other.take(directIoLockFile(0x278, dir.path())).ok());
  holder.release();
  EXPECT_TRUE(second.take(first).ok());
  {
    PortLock third;
    EXPECT_EQ(third.take(first).reason(), kBusy);
  }
  PortLock held;
  EXPECT_EQ(held.take(first).reason(), kBusy) << "a refused claim takes nothing away from the holder";
}

TEST(PortLock, ALinkInPlaceOfTheLockFileIsNotFollowed) {
  TempDir dir;
  dir.write("target", "keep");
  const auto file = directIoLockFile(0x378, dir.path());
  std::filesystem::create_symlink(dir.file("target"), file);
  PortLock lock;
  const PortOutcome taken = lock.take(file);
  EXPECT_EQ(taken.reason(), "lock " + file.string() + " failed (Too many levels of symbolic links)");
}

TEST(PortLock, ADescriptorIsLockedOnWhatItOpened) {
  TempDir dir;
  dir.write("device", "");
  const int held = ::open(dir.file("device").c_str(), O_RDWR | O_CLOEXEC);
  const int asking = ::open(dir.file("device").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_GE(asking, 0);
  EXPECT_TRUE(PortLock::takeOn(held).ok());
  EXPECT_EQ(PortLock::takeOn(asking).reason(), kBusy);
  ::close(held);
  EXPECT_TRUE(PortLock::takeOn(asking).ok()) << "closing gives the lock up";
  ::close(asking);
}

#if __has_include(<sys/io.h>)
// The lock comes before any I/O permission is asked for: with the port taken
// by another program, nothing of the port is touched. Nothing is written
// here, whatever open() says.
TEST(DirectIoPortLock, APortThatAnotherProgramDrivesIsRefusedAsBusy) {
  TempDir dir;
  PortLock other;
  ASSERT_TRUE(other.take(directIoLockFile(0x378, dir.path())).ok());
  DirectIoPort port(0x378, dir.path());
  const PortOutcome opened = port.open();
  ASSERT_FALSE(opened.ok()) << "the port was opened beside its holder";
  EXPECT_EQ(opened.reason(), kBusy);
}
#endif

}  // namespace
}  // namespace vextral
