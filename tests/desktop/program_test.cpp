// build/bin/mzo itself, run as a child process (ctest gives the build directory).
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include "support/temp_dir.h"

namespace {

std::vector<Json::Value> parseLines(const std::string& text) {
  std::vector<Json::Value> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    Json::Value v;
    std::istringstream one(line);
    one >> v;
    out.push_back(v);
  }
  return out;
}

// The real program, when the build directory is known (ctest sets it).
class ShellProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("MZO_BUILD_DIR");
    if (!build) GTEST_SKIP() << "MZO_BUILD_DIR not set";
    binary_ = std::string(build) + "/bin/mzo";
    if (!std::ifstream(binary_)) GTEST_SKIP() << "no " << binary_;
  }
  int runProgram(const std::string& script, std::string& out) {
    std::string in = dir_.file("script.jsonl"), result = dir_.file("out.jsonl");
    std::ofstream(in) << script;
    std::string command = binary_ + " --headless --scene demo --script " + in + " > " + result + " 2>/dev/null";
    int raw = std::system(command.c_str());
    std::ifstream f(result);
    out.assign(std::istreambuf_iterator<char>(f), {});
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  std::string binary_;
  mzo::testing::TempDir dir_;
};

TEST_F(ShellProgram, DemoScriptSucceedsAndBadLinesFailTheRun) {
  std::string out;
  EXPECT_EQ(runProgram("{\"cmd\":\"advance\",\"seconds\":0.1}\n{\"cmd\":\"tree\"}\n{\"cmd\":\"quit\"}\n", out), 0);
  auto answers = parseLines(out);
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[1]["tree"]["name"].asString(), "demo");

  EXPECT_EQ(runProgram("{\"cmd\":\"tree\"}\nthis is not json\n", out), 1);
  answers = parseLines(out);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1]["line"].asInt(), 2);

  EXPECT_EQ(std::system((binary_ + " --help > /dev/null").c_str()), 0);
  EXPECT_NE(std::system((binary_ + " --bogus 2>/dev/null").c_str()), 0);
  // A script that cannot be read is a bad argument, never an empty success.
  for (const std::string& script : {dir_.file("missing.jsonl"), dir_.path().string()}) {
    int raw = std::system((binary_ + " --headless --script " + script + " > /dev/null 2>&1").c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2) << script;
  }
}

}  // namespace
