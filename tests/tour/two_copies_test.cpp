// Two copies of build/bin/mzo on one settings folder: the second says so in one line and exits 1
// without touching the folder's store; a kill of the first frees the folder.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/game_process.h"
#include "support/temp_dir.h"

namespace mzo::testing {
namespace {

// Runs build/bin/mzo headless on `home` with an empty script; its exit status and standard error.
int runSecond(const std::string& home, const std::string& errPath) {
  const char* build = std::getenv("MZO_BUILD_DIR");
  const std::string binary = std::string(build ? build : "build") + "/bin/mzo";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("MZO_HOME", home.c_str(), 1);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::execl(binary.c_str(), binary.c_str(), "--headless", "--script", "-", "--scene", "dialogs",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(TwoCopies, TheSecondCopyOnOneFolderSaysSoAndExitsOne) {
  TempDir home, logs;
  GameProcess first(home.str(), {"--scene", "dialogs"});
  Json::Value loaded = first.send(R"({"cmd":"ledger","load":true})");
  ASSERT_TRUE(loaded["loaded"].asBool()) << "the first copy runs";
  ASSERT_TRUE(first.send(R"({"cmd":"credit","chips":1000})")["ok"].asBool());

  const std::string err = logs.file("second.err");
  EXPECT_EQ(runSecond(home.str(), err), 1);
  const std::string said = text(err);
  EXPECT_NE(said.find("another copy of the game"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;

  EXPECT_EQ(first.send(R"({"cmd":"ledger"})")["chips"].asInt64(), 21000) << "the first copy plays on";
  first.kill();
  GameProcess third(home.str(), {"--scene", "dialogs"});
  EXPECT_EQ(third.send(R"({"cmd":"ledger","load":true})")["chips"].asInt64(), 21000)
      << "a kill frees the folder, and the first copy's saves stand";
}

}  // namespace
}  // namespace mzo::testing
