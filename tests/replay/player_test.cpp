// mzo --replay end to end: the tour's two launches replayed headless with the backend's
// addresses dead, and damaged or foreign records refused in one line.
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "replay/replay_fixture.h"

namespace replay_test {
namespace {

class TourReplay : public ReplayTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(TourReplay, EndsWithTheRecordedTreeLedgerAndMissions) {
  const std::string launch = GetParam();
  const std::string recordedFinal = readFile(recorded(launch + ".final"));
  ASSERT_FALSE(recordedFinal.empty());
  Outcome run = replay(recorded(launch + ".rec"), path(launch + ".replayed"));
  EXPECT_EQ(run.status, 0) << tail(run.err);
  EXPECT_EQ(readFile(path(launch + ".replayed")), recordedFinal);
  // The replay used a fresh folder of its own, not the one in the environment, and removed it.
  EXPECT_FALSE(std::filesystem::exists(path("must-stay-empty") + "/settings.sqlite"));
  EXPECT_EQ(leftInTemp(), "");
  // What was compared is the real end of the tour: the ledger and the line where the run left them.
  const auto finals = lines(path(launch + ".replayed"));
  ASSERT_EQ(finals.size(), 3u);
  Json::Value ledger = parse(finals[1])["answer"], missions = parse(finals[2])["answer"];
  EXPECT_GT(ledger["chips"].asInt64(), 4000000) << finals[1];
  EXPECT_EQ(missions["current"]["key"].asString(), "t4") << finals[2];
}

INSTANTIATE_TEST_SUITE_P(Launches, TourReplay, ::testing::Values("10_first_launch", "20_second_launch"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           return std::string(param.param).substr(3);
                         });

struct Damage {
  const char* name;
  // Changes the first launch's record lines; the replay must refuse with a line matching `why`.
  std::function<void(std::vector<std::string>&)> apply;
  const char* why;
  // Cases that play a record to its end take the short second launch.
  const char* launch = "10_first_launch";
};

size_t firstLine(const std::vector<std::string>& text, const std::string& piece) {
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i].find(piece) != std::string::npos) return i;
  return text.size();
}

// Changes the header line.
std::function<void(std::vector<std::string>&)> header(std::function<void(Json::Value&)> change) {
  return [change](std::vector<std::string>& t) {
    Json::Value h = parse(t[0]);
    change(h);
    t[0] = compact(h);
  };
}

// Changes the first "net" line.
std::function<void(std::vector<std::string>&)> firstNet(std::function<void(Json::Value&)> change) {
  return [change](std::vector<std::string>& t) {
    for (auto& line : t) {
      Json::Value v = parse(line);
      if (v["t"] != "net") continue;
      change(v);
      line = compact(v);
      return;
    }
  };
}

class DamagedRecord : public ReplayTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedRecord, IsRefusedInOneLineNamingWhy) {
  std::vector<std::string> text = lines(recorded(std::string(GetParam().launch) + ".rec"));
  ASSERT_GT(text.size(), 20u);
  GetParam().apply(text);
  const std::string damaged = path(std::string("damaged_") + GetParam().name + ".rec");
  writeLines(damaged, text);
  Outcome run = replay(damaged);
  EXPECT_EQ(run.status, 1) << tail(run.err);
  EXPECT_EQ(leftInTemp(), "") << "the replay's temporary folder is left behind";
  // One line says why (workers may still log after it).
  std::vector<std::string> verdicts;
  std::istringstream err(run.err);
  for (std::string line; std::getline(err, line);)
    if (line.rfind("mzo: replay: ", 0) == 0) verdicts.push_back(line);
  ASSERT_EQ(verdicts.size(), 1u) << tail(run.err);
  EXPECT_TRUE(testing::internal::RE::PartialMatch(verdicts[0], testing::internal::RE(GetParam().why))) << verdicts[0];
}

std::vector<Damage> damages() {
  return {
      {"bad_json", [](auto& t) { t[4] = "{\"t\":\"frame\",\"dt\":"; }, "\\.rec:5: not valid JSON"},
      {"not_an_object", [](auto& t) { t[6] = "[1,2]"; }, ":7: not a JSON object"},
      {"wrong_version",
       [](auto& t) {
         Json::Value h = parse(t[0]);
         h["mzo_record"] = 7;
         t[0] = compact(h);
       },
       ":1: record version 7; this program reads version 1"},
      {"not_a_record", [](auto& t) { t[0] = "{\"hello\":1}"; }, ":1: not a record"},
      {"unknown_kind", [](auto& t) { t[9] = "{\"t\":\"teleport\"}"; }, ":10: unknown kind of line \"teleport\""},
      {"frame_without_step", [](auto& t) { t[3] = "{\"t\":\"frame\"}"; }, ":4: a \"frame\" line needs \"dt\""},
      {"truncated", [](auto& t) { t.resize(t.size() / 2); }, "truncated: the record ends without its closing"},
      {"cut_mid_line", [](auto& t) { t.back() = t.back().substr(0, t.back().size() / 2); }, "not valid JSON"},
      {"empty", [](auto& t) { t.clear(); }, "empty: no header line"},
      {"missing_reply",
       [](auto& t) {
         size_t login = firstLine(t, "\"url\":\"http://127.0.0.1:1337/parse/users\"");
         if (login < t.size()) t.erase(t.begin() + static_cast<long>(login));
       },
       "asks for POST http://127\\.0\\.0\\.1:9/parse/users, which the record does not hold"},
      // Inside a spin that waits, the game runs its own frames: a record that says otherwise
      // does not match the game.
      {"other_time_step",
       [](auto& t) {
         size_t spin = firstLine(t, "\"cmd\":{\"cmd\":\"spin\"");
         size_t frame = spin + 1;
         while (frame < t.size() && t[frame].find("\"t\":\"frame\"") == std::string::npos) ++frame;
         if (frame >= t.size()) return;
         Json::Value v = parse(t[frame]);
         v["dt"] = 0.5;
         t[frame] = compact(v);
       },
       "the game runs a frame of 0\\.0166.. s where the record has 0\\.5"},
      {"other_end",
       [](auto& t) {
         Json::Value stop = parse(t.back());
         stop["final"]["ledger"]["chips"] = 1;
         t.back() = compact(stop);
       },
       "the replay ends with another \"ledger\" answer than the recorded run", "20_second_launch"},
      // Members of another type than the format gives them.
      {"wall_as_text", header([](Json::Value& h) { h["wall"] = std::to_string(h["wall"].asInt64()); }),
       "\\.rec:1: the header needs \"wall\" as an integer \\(it has text\\)$"},
      {"settings_not_objects", header([](Json::Value& h) { h["settings"] = parse("[1]"); }),
       "\\.rec:1: setting 1 of the header is not an object"},
      {"files_not_objects", header([](Json::Value& h) { h["files"] = parse("[7]"); }),
       "\\.rec:1: file 1 of the header is not an object"},
      {"status_as_text", firstNet([](Json::Value& v) { v["status"] = std::to_string(v["status"].asInt64()); }),
       "\\.rec:[0-9]+: a \"net\" line needs \"status\" as an integer"},
      {"steps_not_objects", firstNet([](Json::Value& v) { v["steps"] = parse("[5]"); }),
       "\\.rec:[0-9]+: step 1 of a \"net\" line is not an object"},
      {"final_not_an_object",
       [](auto& t) {
         Json::Value stop = parse(t.back());
         stop["final"] = 5;
         t.back() = compact(stop);
       },
       ":[0-9]+: a \"stop\" line needs \"final\" as an object", "20_second_launch"},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedRecord, ::testing::ValuesIn(damages()),
                         [](const ::testing::TestParamInfo<Damage>& param) { return std::string(param.param.name); });


TEST_F(ReplayTest, MissingRecordIsRefused) {
  Outcome run = replay(path("no-such.rec"));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("mzo: replay: " + path("no-such.rec") + ": cannot read the record"), std::string::npos) << run.err;
}

TEST_F(ReplayTest, ReplayTakesNoScriptOrSeed) {
  Outcome run = runMzo({"--replay", recorded("10_first_launch.rec"), "--seed", "3"}, {});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("takes its script, scene and seed from the record"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace replay_test
