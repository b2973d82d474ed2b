// The validator of the line's data files: the shipped files pass; each broken fixture (the
// shipped files with one fault) gets its exact line.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include "missions/check.h"
#include "missions_fixture.h"
#include "support/target_program.h"
#include "support/temp_dir.h"

namespace mzo::testing {
namespace {

namespace fs = std::filesystem;
using mzo::missions_check::checkLine;

std::string catalogue() { return sourceDir() + "/assets/catalogue"; }

// A private copy of the eleven data files in a temporary directory. Tests can damage them freely,
// while the shipped files stay untouched and the other ten files stay valid around the one fault.
class LineFixture {
 public:
  // The overload of copy_file used here throws when a source is missing, so a test cannot go on
  // with an incomplete line.
  LineFixture() {
    for (const char* name : {"tasks1.json", "tasks2.json", "tasks3.json", "tasks4.json", "tasks5.json", "tasks6.json",
                             "tasks7.json", "tasks8.json", "tasks9.json", "tasks10.json", "rewards.json"})
      fs::copy_file(sourceDir() + "/assets/" + name, dir_.file(name));
  }
  std::string dir() const { return dir_.path().string(); }
  std::string path(const std::string& file) const { return dir_.file(file); }
  // The temporary stream truncates the file and closes it at the end of the statement, so the text
  // is on disk before the validator or the tool opens it.
  void write(const std::string& file, const std::string& text) const { std::ofstream(path(file)) << text; }
  // Parses the file, lets the callback change the tree, then writes the tree back. The return type
  // must stay void, because a failing ASSERT returns from the function without a value. Such a
  // failure leaves the file as it was and ends edit() but not the calling test.
  void edit(const std::string& file, const std::function<void(Json::Value&)>& change) const {
    Json::Value root;
    std::ifstream in(path(file));
    Json::CharReaderBuilder builder;
    std::string errs;
    ASSERT_TRUE(Json::parseFromStream(builder, in, &root, &errs)) << errs;
    change(root);
    Json::StreamWriterBuilder writer;
    write(file, Json::writeString(writer, root));
  }

 private:
  TempDir dir_;
};

// Every reported line becomes a failure of its own, so one run shows all the faults in the shipped
// data and not just the first.
TEST(MissionCheck, TheShippedLineIsSound) {
  auto errors = checkLine(sourceDir() + "/assets", catalogue());
  for (const auto& e : errors) ADD_FAILURE() << e;
}

// One row of the fault table: the file to damage, how to damage it, and the exact line the
// validator must answer with.
struct BrokenCase {
  const char* name;
  const char* file;
  std::function<void(Json::Value&)> change;
  const char* message;  // after "<dir>/"
  // False leaves the number of errors unchecked, for a fault that may bring others with it.
  // Cutting tasks7.json to 7 elements, for example, also takes away the reward mission that has to
  // come last.
  bool only;            // the one fault reported
};

class MissionCheckFixtures : public ::testing::TestWithParam<BrokenCase> {};

// Damages one file of a fresh copy and looks for the full text of the expected line among the
// errors. Comparing whole strings also pins the element number, the key and the wording.
TEST_P(MissionCheckFixtures, ReportsTheFaultOnOneLine) {
  const BrokenCase& c = GetParam();
  LineFixture line;
  line.edit(c.file, c.change);
  auto errors = checkLine(line.dir(), catalogue());
  // The temporary directory differs from run to run, so the table holds the message without it and
  // the path is put in front here.
  std::string expected = line.dir() + "/" + c.message;
  EXPECT_NE(std::find(errors.begin(), errors.end(), expected), errors.end()) << "expected: " << expected;
  if (c.only) {
    EXPECT_EQ(errors.size(), 1u);
  }
  for (const auto& e : errors) SCOPED_TRACE(e);
}

// The element number counts from 0 within a file, while the key counts through the whole line.
// tasks4.json starts at t16, so its element 2 is t18. A new row should break one rule and keep the
// other members plausible, or "only" has to be false.
const BrokenCase kBroken[] = {
    {"SymbolCode", "tasks4.json", [](Json::Value& r) { r[2]["extra"] = "13"; },
     "tasks4.json: element 2 (t18): \"extra\": symbol code 13 is not 1…10", true},
    {"SymbolCodeScatter", "tasks4.json", [](Json::Value& r) { r[2]["extra"] = "11"; },
     "tasks4.json: element 2 (t18): \"extra\": symbol code 11 is not 1…10", true},
    {"SymbolCodeText", "tasks4.json", [](Json::Value& r) { r[2]["extra"] = "seven"; },
     "tasks4.json: element 2 (t18): \"extra\": \"seven\" is not a symbol code", true},
    {"CountAsText", "tasks4.json", [](Json::Value& r) { r[2]["account"] = "34"; },
     "tasks4.json: element 2 (t18): \"account\": not a 64-bit integer", true},
    {"CountFraction", "tasks4.json", [](Json::Value& r) { r[2]["account"] = 34.5; },
     "tasks4.json: element 2 (t18): \"account\": not a 64-bit integer", true},
    {"CountZero", "tasks4.json", [](Json::Value& r) { r[1]["account"] = 0; },
     "tasks4.json: element 1 (t17): \"account\": 0 is not above 0", true},
    {"TypeText", "tasks4.json", [](Json::Value& r) { r[1]["type"] = "3"; },
     "tasks4.json: element 1 (t17): \"type\": not an integer", false},
    {"TypeUnknown", "tasks4.json", [](Json::Value& r) { r[3]["type"] = 7; },
     "tasks4.json: element 3 (t19): \"type\": 7 is not 1…5", true},
    {"ExtraMissing", "tasks4.json", [](Json::Value& r) { r[3].removeMember("extra"); },
     "tasks4.json: element 3 (t19): \"extra\": not a string", true},
    {"KeyGap", "tasks2.json", [](Json::Value& r) { r[1]["key"] = "t6"; },
     "tasks2.json: element 1 (t6): \"key\": expected t5 (machine 2 holds t4…t9)", true},
    {"KeyFormat", "tasks2.json", [](Json::Value& r) { r[1]["key"] = "t05"; },
     "tasks2.json: element 1 (t05): \"key\": not \"t\" followed by a mission number", true},
    {"KeyNotText", "tasks2.json", [](Json::Value& r) { r[1]["key"] = 5; }, "tasks2.json: element 1: \"key\": not a string",
     false},
    {"NotAnObject", "tasks2.json", [](Json::Value& r) { r[1] = "t5"; }, "tasks2.json: element 1: not an object", false},
    {"NotAnArray", "tasks6.json", [](Json::Value& r) { r = Json::Value(Json::objectValue); }, "tasks6.json: not an array",
     true},
    {"WrongSize", "tasks7.json", [](Json::Value& r) { r.resize(7); },
     "tasks7.json: holds 7 missions; machine 7 has 8 (t37…t44)", false},
    {"MissionZero", "tasks1.json", [](Json::Value& r) { r[0]["account"] = 12; },
     "tasks1.json: element 0 (t0): mission 0 is type 1 \"Spin 10 times\"", true},
    {"FirstIsReward", "tasks5.json", [](Json::Value& r) { r[0]["type"] = 5; },
     "tasks5.json: element 0 (t23): \"type\": a machine's first mission is never type 5 (its spin button would replay "
     "the reward game)",
     false},
    {"LastIsNotReward", "tasks5.json",
     [](Json::Value& r) {
       // Changing the type alone would leave a reward's count and multiplier in a spin mission.
       // Count and picture are replaced too, so the position rule is the one rule broken and a
       // single error can be expected.
       r[6]["type"] = 1;
       r[6]["account"] = 40;
       r[6]["extra"] = "mitypes/mitype_2.png";
     },
     "tasks5.json: element 6 (t29): \"type\": a machine's last mission is type 5", true},
    {"RewardInTheMiddle", "tasks5.json",
     [](Json::Value& r) {
       // The mission becomes a complete reward, with count 1 and a multiplier as its text, so
       // nothing but its place in the middle of the machine is at fault.
       r[3]["type"] = 5;
       r[3]["account"] = 1;
       r[3]["extra"] = "10000";
     },
     "tasks5.json: element 3 (t26): \"type\": only a machine's last mission is type 5", true},
    {"Multiplier", "tasks1.json", [](Json::Value& r) { r[3]["extra"] = "5000"; },
     "tasks1.json: element 3 (t3): \"extra\": \"5000\" is not the multiplier 4000 (100 × bet 40, mission 3's highest)",
     true},
    {"RewardCount", "tasks10.json", [](Json::Value& r) { r[9]["account"] = 2; },
     "tasks10.json: element 9 (t70): \"account\": a reward mission counts 1, not 2", true},
    {"SpinPicture", "tasks4.json", [](Json::Value& r) { r[3]["extra"] = "mitypes/mitype_0.png"; },
     "tasks4.json: element 3 (t19): \"extra\": \"mitypes/mitype_0.png\" is not one of mitypes/mitype_2/3/5/9.png",
     true},
    {"Monster", "tasks4.json", [](Json::Value& r) { r[1]["extra"] = "mitypes/mitype_2.png"; },
     "tasks4.json: element 1 (t17): \"extra\": \"mitypes/mitype_2.png\" is not a monster "
     "(mitypes/mitype_0/1/4/6/7/8.png)",
     true},
    {"NoMonster", "tasks2.json",
     [](Json::Value& r) {
       // Elements 1 and 4 are the monster missions of machine 2, t5 and t8. Both have to go before
       // the machine lacks type 3, and each gets a spin picture so that the picture rule stays
       // quiet.
       for (int i : {1, 4}) {
         r[i]["type"] = 1;
         r[i]["extra"] = "mitypes/mitype_2.png";
       }
     },
     "tasks2.json: machine 2 has no type-3 mission", true},
    {"CountsShrink", "tasks5.json",
     [](Json::Value& r) {
       // The rule looks at the highest count of a type on each machine. Both type-4 missions are
       // lowered, to 5 and 6, so machine 5 reaches at most 6 against 38 on machine 4.
       r[1]["account"] = 5;
       r[4]["account"] = 6;
     },
     "tasks5.json: type 4 counts at most 6, below machine 4's 38", true},
    {"RewardKey", "rewards.json", [](Json::Value& r) { r[2]["key"] = "r11"; },
     "rewards.json: element 2 (r11): \"key\": not r1…r10", false},
    {"RewardMissing", "rewards.json", [](Json::Value& r) { r.resize(9); }, "rewards.json: no reward r10", true},
    {"RewardType", "rewards.json", [](Json::Value& r) { r[0]["type"] = 4; },
     "rewards.json: element 0 (r1): \"type\": 4 is not 1…3", true},
};

// The name of each row becomes the suffix of its test name, so it must be unique and made of
// letters, digits or underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Broken, MissionCheckFixtures, ::testing::ValuesIn(kBroken),
                         [](const ::testing::TestParamInfo<BrokenCase>& caseInfo) { return std::string(caseInfo.param.name); });

// One file is cut off in the middle of an object and another is deleted. Exactly two errors, in
// file order, show that an unreadable file gets one line and does not stop the check of the files
// after it.
TEST(MissionCheck, FilesThatCannotBeReadOrParsed) {
  LineFixture line;
  line.write("tasks3.json", "[{\"key\":\"t10\",");
  std::filesystem::remove(line.path("tasks8.json"));
  auto errors = checkLine(line.dir(), catalogue());
  ASSERT_EQ(errors.size(), 2u);
  // rfind with position 0 tests for a prefix. The JSON parser's own wording follows the colon and
  // is deliberately left open.
  EXPECT_EQ(errors[0].rfind(line.dir() + "/tasks3.json: not JSON: ", 0), 0u) << errors[0];
  EXPECT_EQ(errors[1], line.dir() + "/tasks8.json: cannot be read");
}

TEST(MissionCheck, PicturesAndFramesMustBeCatalogued) {
  LineFixture line;
  TempDir cat;
  // A small catalogue with three gaps: picture mitype_3, frame s4-1 and all frames of machine 3.
  // The ranges in braces include both ends, so {2..9} covers s4-9.png.
  std::ofstream(cat.file("ui.cat")) << "picture mitypes/mitype_{0..2}.png 130x130\npicture mitypes/mitype_{4..9}.png 130x130\n"
                                       "sheet 4.plist\nframe s4-{2..9}.png 230x226\n";
  auto errors = checkLine(line.dir(), cat.path().string());
  auto has = [&](const std::string& m) {
    return std::find(errors.begin(), errors.end(), line.dir() + "/" + m) != errors.end();
  };
  EXPECT_TRUE(has("tasks1.json: element 2 (t2): \"extra\": picture mitypes/mitype_3.png is not in the asset catalogue"));
  // A type-4 mission names its symbol by code, and the validator turns the code into a frame of
  // the machine's sheet: code 1 on machine 4 is s4-1.png, and code 10 on machine 3 is s3-wild.png.
  EXPECT_TRUE(has("tasks4.json: element 2 (t18): \"extra\": frame s4-1.png is not in the asset catalogue"));
  EXPECT_TRUE(has("tasks3.json: element 3 (t13): \"extra\": frame s3-wild.png is not in the asset catalogue"));
  // The counter-check: s4-9.png is the upper end of the catalogued range and must not be reported.
  EXPECT_FALSE(has("tasks4.json: element 5 (t21): \"extra\": frame s4-9.png is not in the asset catalogue"));
}

// A non-empty environment variable wins over the directory compiled into the test. A variable that
// is set but empty counts as not set.
std::string buildDir() {
  if (const char* dir = std::getenv("MZO_BUILD_DIR"); dir && *dir) return dir;
  return MZO_TEST_BUILD_DIR;
}

int runTool(const std::string& args, std::string& output) {
  std::string command = mzo::testing::targetShellCommand(buildDir() + "/bin/mzo-missions") + " " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The exit codes are a contract for scripts: 0 for sound files, 1 for a fault in the data, and 2
// for a command the tool does not know, such as "verify".
TEST(MissionCheckTool, PassesTheShippedFilesAndStopsOnAFault) {
  std::string out;
  EXPECT_EQ(runTool("check " + sourceDir() + "/assets", out), 0) << out;
  LineFixture line;
  line.edit("tasks4.json", [](Json::Value& r) { r[2]["extra"] = "13"; });
  out.clear();
  EXPECT_EQ(runTool("check " + line.dir() + " --catalogue " + catalogue(), out), 1);
  // The newline at the end of the expected text makes sure the message ends there and stands as a
  // complete line.
  EXPECT_NE(out.find(line.dir() + "/tasks4.json: element 2 (t18): \"extra\": symbol code 13 is not 1…10\n"),
            std::string::npos)
      << out;
  out.clear();
  EXPECT_EQ(runTool("verify", out), 2);
}

}  // namespace
}  // namespace mzo::testing
