// build/bin/mzo itself, run as a child process (ctest gives the build directory).
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include "support/requires.h"
#include "support/target_program.h"
#include "support/temp_dir.h"

namespace {

// Turns program output into one value per line, so the size of the result is the number of lines
// written and answers[i] belongs to the i-th line. JsonCpp's >> throws on text it cannot parse, so
// stray output fails the calling test instead of being skipped.
std::vector<Json::Value> parseLines(const std::string& text) {
  std::vector<Json::Value> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    Json::Value v;
    // A stream of its own keeps the parser inside this line; reading from `in` could run on into
    // the next answer.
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
    MZO_REQUIRE(build, "MZO_BUILD_DIR not set");
    binary_ = std::string(build) + "/bin/mzo";
    MZO_REQUIRE(std::ifstream(binary_), "no " << binary_);
    // Each case's program keeps its own settings folder: never the user's, and never one a case
    // running beside it holds (the game allows one copy per folder).
    home_ = dir_.str() + "home";
    const char* previous = std::getenv("MZO_HOME");
    if (previous) previousHome_ = previous;
    hadHome_ = previous != nullptr;
    setenv("MZO_HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    if (hadHome_) setenv("MZO_HOME", previousHome_.c_str(), 1);
    else unsetenv("MZO_HOME");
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
  // Runs `prefix binary args` (prefix: environment changes) and keeps what it wrote to each stream.
  int shell(const std::string& prefix, const std::string& args, std::string* out = nullptr, std::string* err = nullptr) {
    std::string o = dir_.file("stdout.txt"), e = dir_.file("stderr.txt");
    // timeout: a program that hangs fails the case instead of the whole run.
    std::string command = prefix + " timeout -k 5 20 " + mzo::testing::targetShellCommand(binary_) + " " + args + " > " + o + " 2> " + e;
    int raw = std::system(command.c_str());
    if (out) *out = read(o);
    if (err) *err = read(e);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  static std::string read(const std::string& path) {
    std::ifstream f(path);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  std::string binary_;
  mzo::testing::TempDir dir_;
  std::string home_, previousHome_;
  bool hadHome_ = false;
};

// One way of having no usable display. `name` becomes part of the test's name, which must be
// letters and digits; `environment` is an assignment for env, or empty; `says` is text the error
// must contain.
struct DisplayCase {
  const char* name;
  const char* environment;
  const char* says;
};

class ProgramWithoutDisplay : public ShellProgram, public ::testing::WithParamInterface<DisplayCase> {};

// Without --headless the window needs a display: no hanging invisible window, one line, status 2.
TEST_P(ProgramWithoutDisplay, SaysSoInOneLineAndExitsTwo) {
  std::string err;
  // env first removes the three variables and then applies the case's assignment, so a display of
  // the machine running the tests cannot leak in. DISPLAY=:93, for example, is then the sole
  // display named.
  EXPECT_EQ(shell(std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ") + GetParam().environment, "", nullptr, &err), 2);
  EXPECT_NE(err.find(GetParam().says), std::string::npos) << err;
  EXPECT_NE(err.find("--headless"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

INSTANTIATE_TEST_SUITE_P(Desktop, ProgramWithoutDisplay,
                         ::testing::Values(DisplayCase{"NoneNamed", "", "no display"},
                                           DisplayCase{"OffscreenDriver", "SDL_VIDEODRIVER=offscreen", "shows no window"},
                                           DisplayCase{"UnreachableX11", "DISPLAY=:93", "cannot open display :93"}),
                         [](const ::testing::TestParamInfo<DisplayCase>& c) { return std::string(c.param.name); });

// A seed is a 64-bit integer on every target (32-bit ARM's long would pin a larger one to
// LONG_MAX); one beyond 64 bits is refused instead of silently becoming another seed.
TEST_F(ShellProgram, SeedIsReadAsSixtyFourBitsOrRefused) {
  const std::string script = dir_.file("empty.jsonl");
  std::ofstream(script).close();
  struct Case {
    const char* seed;
    int status;
    const char* says;
  };
  for (const Case& c : {Case{"4294967301", 0, ""}, Case{"-9223372036854775808", 0, ""},
                        Case{"99999999999999999999", 2, "lies outside the 64-bit integers"},
                        Case{"-99999999999999999999", 2, "lies outside the 64-bit integers"},
                        Case{"12x", 2, "needs an integer"}}) {
    std::string err;
    EXPECT_EQ(shell("", std::string("--headless --scene demo --seed ") + c.seed + " --script " + script, nullptr, &err),
              c.status)
        << c.seed << ": " << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.seed << ": " << err;
  }
}

// The script is a valid one that quits, so status 2 comes from the mix of options and not from the
// script's content. The last call leaves --scene without its value.
TEST_F(ShellProgram, WindowOptionsAndHeadlessOptionsDoNotMix) {
  std::string script = dir_.file("s.jsonl");
  std::ofstream(script) << "{\"cmd\":\"quit\"}\n";
  std::string err;
  EXPECT_EQ(shell("", "--script " + script, nullptr, &err), 2);
  EXPECT_NE(err.find("--script needs --headless"), std::string::npos) << err;
  EXPECT_EQ(shell("", "--render", nullptr, &err), 2);
  EXPECT_NE(err.find("--render needs --headless"), std::string::npos) << err;
  EXPECT_EQ(shell("", "--scene", nullptr, &err), 2);
}

// Standard output carries the answers and nothing else, so it can be piped into jq.
TEST_F(ShellProgram, StandardOutputHoldsOnlyAnswers) {
  std::string script = dir_.file("s.jsonl");
  std::ofstream(script) << "{\"cmd\":\"advance\",\"seconds\":0.5}\n{\"cmd\":\"settings\"}\n{\"cmd\":\"nope\"}\n";
  std::string out;
  // The unknown command "nope" makes the status 1, but it is still answered: three lines in, three
  // objects out, each with a boolean "ok".
  EXPECT_EQ(shell("MZO_HOME=" + dir_.str(), "--headless --script " + script, &out), 1);
  auto answers = parseLines(out);
  ASSERT_EQ(answers.size(), 3u) << out;
  for (const auto& a : answers) EXPECT_TRUE(a.isObject() && a["ok"].isBool()) << out;
}

// A relative screenshot path lands in $MZO_SCREENSHOTS whatever the working directory.
TEST_F(ShellProgram, RelativeScreenshotsGoToTheScreenshotFolder) {
  std::string script = dir_.file("s.jsonl"), shots = dir_.file("shots"), elsewhere = dir_.file("cwd");
  std::filesystem::create_directories(elsewhere);
  std::ofstream(script) << "{\"cmd\":\"advance\",\"seconds\":0.1}\n{\"cmd\":\"screenshot\",\"path\":\"one.png\"}\n";
  std::string out;
  int status = shell("cd " + elsewhere + " && MZO_HOME=" + dir_.str() + " MZO_SCREENSHOTS=" + shots,
                     "--headless --render --script " + script, &out);
  MZO_REQUIRE(out.find("draws nothing") == std::string::npos, "no offscreen renderer here");
  EXPECT_EQ(status, 0) << out;
  EXPECT_TRUE(std::filesystem::exists(shots + "/one.png")) << out;
  EXPECT_FALSE(std::filesystem::exists(elsewhere + "/one.png"));
}

// Covers the three exit statuses: 0 when each line succeeds, 1 when a line of a readable script
// fails, 2 when the script itself cannot be read.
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
    // The second path is a directory. On Linux opening one for reading can succeed and only the
    // read fails, so a check of the open alone would not catch it.
    int raw = std::system((binary_ + " --headless --script " + script + " > /dev/null 2>&1").c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2) << script;
  }
}

// The help names every command a game run answers, also those the host registers at start-up.
TEST_F(ShellProgram, HelpListsEveryCommandOfAGameRun) {
  std::string help, out;
  ASSERT_EQ(shell("", "--help", &help), 0);
  ASSERT_EQ(runProgram("{\"cmd\":\"commands\"}\n", out), 0);
  auto answers = parseLines(out);
  ASSERT_EQ(answers.size(), 1u);
  const Json::Value& names = answers[0]["commands"];
  // An empty list would let the loop below pass without checking anything.
  ASSERT_GT(names.size(), 20u);
  // The leading space and the comma or full stop behind it make this a match of the whole word: "
  // ad," is not found in " advance,", so a short name cannot hide behind a longer one.
  auto listed = [&help](const std::string& name) {
    return help.find(" " + name + ",") != std::string::npos || help.find(" " + name + ".") != std::string::npos;
  };
  for (const auto& name : names) EXPECT_TRUE(listed(name.asString())) << name.asString();
  for (const char* hostCommand : {"ad", "sandbox"}) EXPECT_TRUE(listed(hostCommand)) << hostCommand;
}

}  // namespace
