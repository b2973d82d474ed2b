// The settings store on real file systems that refuse writes: a 2 MB tmpfs filled up, a folder
// on a read-only mount. A healthy store is read, never set aside, and written once it can be.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/storage/settings_store.h"
#include "support/log_capture.h"
#include "support/mounts.h"
#include "support/requires.h"
#include "support/temp_dir.h"

namespace mzo::testing {
namespace {

using engine::SettingsStore;

bool setAside(const std::string& dir) {
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().find(".damaged-") != std::string::npos) return true;
  return false;
}

// What a returning player's store holds.
void writePlayer(const std::string& path) {
  SettingsStore s(path);
  s.setString("chips", "4020000");
  s.setString("uuid", "device-1");
  s.setString("sessionToken", "r:token");
  s.setString("dailyBonusTime1", "1767000000");
  ASSERT_TRUE(s.flush());
}

void expectPlayer(const SettingsStore& s) {
  EXPECT_EQ(s.getString("chips", ""), "4020000");
  EXPECT_EQ(s.getString("uuid", ""), "device-1");
  EXPECT_EQ(s.getString("sessionToken", ""), "r:token");
  EXPECT_EQ(s.getString("dailyBonusTime1", ""), "1767000000");
}

class SettingsOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    MZO_REQUIRE(mountable(), "mounting a tmpfs or a read-only folder needs root");
    folder_ = dir_.file("home");
    std::filesystem::create_directory(folder_);
  }
  std::string store() const { return folder_ + "/settings.sqlite"; }
  TempDir dir_;
  std::string folder_;
};

TEST_F(SettingsOnDisk, AFullDiskAtLaunchReadsTheStoreLeavesItInPlaceAndWritesOnceSpaceIsFreed) {
  auto tmpfs = ScopedMount::tmpfs(folder_, "2m");
  ASSERT_TRUE(tmpfs.ok()) << tmpfs.error();
  writePlayer(store());
  fillUp(folder_);
  {
    LogCapture logs;
    SettingsStore s(store());
    expectPlayer(s);
    EXPECT_EQ(logs.lines().size(), 1u);
    EXPECT_EQ(logs.lines().at(0).find("damaged"), std::string::npos) << logs.lines().at(0);
    EXPECT_NE(logs.lines().at(0).find("read-only"), std::string::npos) << logs.lines().at(0);
    EXPECT_FALSE(s.isWritable());
    EXPECT_FALSE(setAside(folder_));
    s.setString("chips", "4019000");
    EXPECT_FALSE(s.flush());
    EXPECT_EQ(s.writeFailure(), SettingsStore::WriteFailure::Full);
    EXPECT_EQ(s.getString("chips", ""), "4019000") << "kept in memory";
    std::filesystem::remove(folder_ + "/filler");
    EXPECT_TRUE(s.flush()) << "the store writes once space is freed";
    EXPECT_EQ(s.writeFailure(), SettingsStore::WriteFailure::None);
  }
  SettingsStore again(store());
  EXPECT_EQ(again.getString("chips", ""), "4019000");
  EXPECT_EQ(again.getString("uuid", ""), "device-1");
}

TEST_F(SettingsOnDisk, AKilledSessionsLogIsReadOnAFullDisk) {
  auto tmpfs = ScopedMount::tmpfs(folder_, "2m");
  ASSERT_TRUE(tmpfs.ok()) << tmpfs.error();
  writePlayer(store());
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    SettingsStore s(store());
    s.setString("chips", "17");
    ::_exit(s.flush() ? 0 : 1);  // no close: the write-ahead log stays as a kill leaves it
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  fillUp(folder_);
  SettingsStore s(store());
  EXPECT_EQ(s.getString("chips", ""), "17");
  EXPECT_EQ(s.getString("uuid", ""), "device-1");
  EXPECT_FALSE(setAside(folder_));
}

TEST_F(SettingsOnDisk, AKilledSessionsLogIsReadOnAReadOnlyMount) {
  writePlayer(store());
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    SettingsStore s(store());
    s.setString("chips", "17");
    ::_exit(s.flush() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string seen = dir_.file("seen");
  std::filesystem::create_directory(seen);
  auto ro = ScopedMount::readOnlyBind(folder_, seen);
  ASSERT_TRUE(ro.ok()) << ro.error();
  SettingsStore s(seen + "/settings.sqlite");
  EXPECT_EQ(s.getString("chips", ""), "17") << "the write-ahead log is read too";
  EXPECT_EQ(s.getString("uuid", ""), "device-1");
}

TEST_F(SettingsOnDisk, MidSessionAFullDiskKeepsValuesPendingUntilSpaceIsFreed) {
  auto tmpfs = ScopedMount::tmpfs(folder_, "2m");
  ASSERT_TRUE(tmpfs.ok()) << tmpfs.error();
  {
    SettingsStore s(store());
    s.setString("chips", "1");
    ASSERT_TRUE(s.flush());
    fillUp(folder_);
    bool failed = false;
    // The log may still have room for a few small flushes: write until the disk says no.
    for (int i = 0; i < 2000 && !failed; ++i) {
      s.setString("chips", std::to_string(100 + i));
      s.setString("blob" + std::to_string(i), std::string(2000, 'b'));
      failed = !s.flush();
    }
    ASSERT_TRUE(failed);
    EXPECT_EQ(s.writeFailure(), SettingsStore::WriteFailure::Full);
    EXPECT_TRUE(s.hasPendingChanges());
    std::filesystem::remove(folder_ + "/filler");
    EXPECT_TRUE(s.flush());
    EXPECT_FALSE(s.hasPendingChanges());
  }
  SettingsStore again(store());
  EXPECT_NE(again.getString("chips", ""), "1");
  EXPECT_FALSE(setAside(folder_));
}

TEST_F(SettingsOnDisk, AReturningPlayerOnAReadOnlyMountIsReadAndNothingIsSetAside) {
  writePlayer(store());
  const std::string seen = dir_.file("seen");
  std::filesystem::create_directory(seen);
  auto ro = ScopedMount::readOnlyBind(folder_, seen);
  ASSERT_TRUE(ro.ok()) << ro.error();
  LogCapture logs;
  SettingsStore s(seen + "/settings.sqlite");
  expectPlayer(s);
  EXPECT_EQ(logs.lines().size(), 1u);
  EXPECT_FALSE(s.isWritable());
  EXPECT_EQ(s.writeFailure(), SettingsStore::WriteFailure::CannotWrite);
  s.setString("chips", "1");
  EXPECT_FALSE(s.flush());
  EXPECT_EQ(s.writeFailure(), SettingsStore::WriteFailure::CannotWrite);
  EXPECT_FALSE(setAside(folder_));
}

TEST_F(SettingsOnDisk, ANewPlayerOnAReadOnlyMountRunsInMemoryAndSaysWhy) {
  const std::string seen = dir_.file("seen");
  std::filesystem::create_directory(seen);
  auto ro = ScopedMount::readOnlyBind(folder_, seen);
  ASSERT_TRUE(ro.ok()) << ro.error();
  LogCapture logs;
  SettingsStore s(seen + "/settings.sqlite");
  EXPECT_TRUE(s.entries().empty());
  ASSERT_EQ(logs.lines().size(), 1u);
  EXPECT_EQ(logs.lines()[0].find("damaged"), std::string::npos) << logs.lines()[0];
  EXPECT_EQ(s.writeFailure(), SettingsStore::WriteFailure::CannotWrite);
  s.setString("uuid", "x");
  EXPECT_FALSE(s.flush());
  EXPECT_EQ(s.getString("uuid", ""), "x");
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

}  // namespace
}  // namespace mzo::testing
