// One process per settings folder: the lock is exclusive between processes, dropped by the
// kernel when its holder dies, and not inherited by a program the holder starts.
#include "platform/storage/folder_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "support/mounts.h"
#include "support/requires.h"
#include "support/temp_dir.h"

namespace {

using engine::FolderLock;
using mzo::testing::TempDir;

// A child that takes the lock, tells the parent through a pipe, then runs `then`.
template <typename Then>
pid_t holder(const std::string& folder, Then then) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    FolderLock lock;
    std::string why;
    char verdict = lock.acquire(folder, why) == FolderLock::Result::Held ? 'y' : 'n';
    if (::write(ready[1], &verdict, 1) != 1) ::_exit(3);
    then();
    ::_exit(0);
  }
  ::close(ready[1]);
  char verdict = 0;
  if (::read(ready[0], &verdict, 1) != 1 || verdict != 'y') pid = -pid;
  ::close(ready[0]);
  return pid;
}

void reap(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

TEST(FolderLock, ASecondProcessFindsTheFolderInUseUntilTheFirstIsKilled) {
  TempDir dir;
  pid_t first = holder(dir.str(), [] { ::pause(); });
  ASSERT_GT(first, 0);
  FolderLock second;
  std::string why;
  EXPECT_EQ(second.acquire(dir.str(), why), FolderLock::Result::InUse);
  EXPECT_NE(why.find("another copy of the game"), std::string::npos) << why;
  EXPECT_EQ(why.find('\n'), std::string::npos);
  reap(first);
  EXPECT_EQ(second.acquire(dir.str(), why), FolderLock::Result::Held) << why;
}

TEST(FolderLock, AProgramTheHolderStartsDoesNotKeepIt) {
  TempDir dir;
  // The holder execs a program that outlives the lock's owner code: the lock goes with the exec.
  pid_t child = holder(dir.str(), [] { ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr)); });
  ASSERT_GT(child, 0);
  FolderLock lock;
  std::string why;
  FolderLock::Result r = FolderLock::Result::InUse;
  // The exec happens right after the pipe's byte: wait for it, not for a time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (r == FolderLock::Result::InUse && std::chrono::steady_clock::now() < deadline) {
    r = lock.acquire(dir.str(), why);
    if (r == FolderLock::Result::InUse) ::sched_yield();
  }
  EXPECT_EQ(r, FolderLock::Result::Held) << why;
  reap(child);
}

TEST(FolderLock, AFolderThatCannotBeWrittenIsLockedItself) {
  MZO_REQUIRE(mzo::testing::mountable(), "a read-only mount needs root (root writes through mode bits)");
  TempDir dir;
  const std::string source = dir.file("source"), folder = dir.file("ro");
  std::filesystem::create_directory(source);
  std::filesystem::create_directory(folder);
  auto ro = mzo::testing::ScopedMount::readOnlyBind(source, folder);
  ASSERT_TRUE(ro.ok()) << ro.error();
  pid_t first = holder(folder, [] { ::pause(); });
  ASSERT_GT(first, 0);
  FolderLock second;
  std::string why;
  EXPECT_EQ(second.acquire(folder, why), FolderLock::Result::InUse) << why;
  EXPECT_TRUE(std::filesystem::is_empty(source)) << "no lock file could be made";
  reap(first);
  EXPECT_EQ(second.acquire(folder, why), FolderLock::Result::Held) << why;
}

}  // namespace
