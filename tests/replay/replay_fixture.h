#pragma once
// build/bin/mzo run as a player runs it, for the recorder's and the player's tests: the tour's
// two launches recorded once against the local backend and shared, replays with the backend's
// addresses dead and a temporary folder of the test's own.
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "support/temp_dir.h"

namespace replay_test {

std::string sourceDir();
std::string binary();

struct Outcome {
  int status = -1;  // exit status; -1 when it had to be killed
  std::string err;
};

// The program that records the tour: this build's own (under the emulator in a cross build), or
// (MZO_RECORDER) another build's, such as the x86-64 one whose records an ARM build must replay
// to the same end. It runs natively.
std::vector<std::string> recorder();

// build/bin/mzo (through the cross build's emulator, or `program`) with `args` and extra
// environment; killed when it outlives `limit` (a hang).
Outcome runMzo(std::vector<std::string> args, const std::vector<std::pair<std::string, std::string>>& env,
               std::chrono::seconds limit = std::chrono::seconds(900), const std::vector<std::string>& program = {});

std::string lastLine(const std::string& text);
// The end of a long text, for failure messages.
std::string tail(const std::string& text);
std::string readFile(const std::string& path);
std::vector<std::string> lines(const std::string& path);
void writeLines(const std::string& path, const std::vector<std::string>& text);
Json::Value parse(const std::string& line);
std::string compact(const Json::Value& v);
// The names in `folder` ("" when it holds nothing).
std::string entries(const std::string& folder);

// The tour's launches are recorded against the local backend once per build of the program:
// every test process of the suite (ctest runs each case in its own) shares them under a lock.
class ReplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  // The shared recordings.
  static std::string recorded(const std::string& name) { return shared_ + "/" + name; }
  // This process's own files.
  static std::string path(const std::string& name) { return scratch_->file(name); }
  // The temporary folder a replay gets ($TMPDIR), which it must leave as it found it.
  static std::string replayTemp() { return path("tmp"); }
  // What replays left in that folder (removed now, so that one leftover fails one case).
  static std::string leftInTemp();

  // A replay with the backend and the static host pointed at a closed port.
  static Outcome replay(const std::string& record, const std::string& final = "");

  static mzo::testing::TempDir* scratch_;
  static std::string shared_;
  static bool failed_;
  static std::string recorded_;
};

}  // namespace replay_test
