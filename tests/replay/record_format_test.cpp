// The record format on its own: the text helpers, a record read into its typed lines, and every
// kind of damage refused in one line that names the file, the line and why.
#include "replay/record_format.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace replay {
namespace {

TEST(RecordFormat, Base64RoundTripsEveryByte) {
  const std::vector<std::pair<std::string, std::string>> known = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& [bytes, text] : known) {
    EXPECT_EQ(toBase64(bytes), text);
    std::string back;
    EXPECT_TRUE(fromBase64(text, back)) << text;
    EXPECT_EQ(back, bytes);
  }
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  std::string back;
  ASSERT_TRUE(fromBase64(toBase64(all), back));
  EXPECT_EQ(back, all);
  for (const char* bad : {"Zg=", "Zg==Zg==", "Z!==", "Zm9v\n", "Zg=a", "===="}) EXPECT_FALSE(fromBase64(bad, back)) << bad;
}

TEST(RecordFormat, TextIsKeptAsTextAndOtherBytesAsBase64) {
  for (const char* text : {"plain", "tab\tand\r\nline ends", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", ""})
    EXPECT_TRUE(isUtf8Text(text)) << text;
  for (const char* bytes : {"\x01", "\xff", "\xc3", "\xe2\x82", "a\x80", "\x89PNG"}) EXPECT_FALSE(isUtf8Text(bytes)) << bytes;
  Json::Value text(Json::objectValue), binary(Json::objectValue);
  putBytes(text, "{\"ok\":1}");
  putBytes(binary, std::string("\x89PNG\0", 5));
  EXPECT_EQ(text["text"].asString(), "{\"ok\":1}");
  EXPECT_EQ(binary["base64"].asString(), "iVBORwA=");
}

TEST(RecordFormat, SessionTokensAreReplacedByTheStandIn) {
  EXPECT_EQ(withoutSession(R"({"sessionToken" : "r:0a1b2c","objectId":"x","sessionToken":"r:9"})"),
            R"({"sessionToken" : "r:recorded-session","objectId":"x","sessionToken":"r:recorded-session"})");
  EXPECT_EQ(withoutSession("no token here"), "no token here");
}

// A social login: the host's "fbConnect4LC" answer carries "fbtoken", the login body the game
// sends "access_token"; neither reaches a record.
TEST(RecordFormat, SocialTokensAreReplacedInBodiesAndHostMessages) {
  EXPECT_EQ(withoutSession(R"({"authData":{"facebook":{"id":"100000","access_token":"8f3e"}}})"),
            R"({"authData":{"facebook":{"id":"100000","access_token":"recorded-social-token"}}})");
  Json::Value message(Json::objectValue);
  message["fbid"] = "100000";
  message["fbtoken"] = "8f3e";
  message["nested"]["list"].append(Json::Value(Json::objectValue));
  message["nested"]["list"][0]["access_token"] = "77aa";
  message["nested"]["list"][0]["sessionToken"] = "r:5";
  message["fbexpire"] = "";
  withoutSecrets(message);
  EXPECT_EQ(message["fbtoken"].asString(), "recorded-social-token");
  EXPECT_EQ(message["nested"]["list"][0]["access_token"].asString(), "recorded-social-token");
  EXPECT_EQ(message["nested"]["list"][0]["sessionToken"].asString(), "r:recorded-session");
  EXPECT_EQ(message["fbid"].asString(), "100000");
  EXPECT_EQ(message["fbexpire"].asString(), "");
}

TEST(RecordFormat, RequestsAreMatchedWithoutTheirOrigin) {
  EXPECT_EQ(requestKey("GET", "http://127.0.0.1:1337/parse/classes/A?where=1", "b"),
            requestKey("GET", "http://127.0.0.1:9/parse/classes/A?where=1", "b"));
  EXPECT_NE(requestKey("GET", "http://h/parse/a", ""), requestKey("POST", "http://h/parse/a", ""));
  EXPECT_NE(requestKey("GET", "http://h/parse/a", ""), requestKey("GET", "http://h/parse/a", "x"));
  EXPECT_EQ(requestKey("GET", "http://h", ""), "GET /\n");
}

// A record with a line of every kind.
std::vector<std::string> sample() {
  return {
      R"({"mzo_record":1,"launch":{"seed":"7","scene":"launch"},"wall":1799114716,"mono":12,)"
      R"("settings":[{"key":"userid","type":"string","value":"u1"},{"key":"n","type":"int","value":"3"}],)"
      R"("files":[{"path":"a/b.txt","text":"hi"},{"path":"c.bin","base64":"AAEC"}]})",
      R"({"t":"size","w":1280.0,"h":720.0})",
      R"({"t":"frame","dt":0.0166,"n":1,"count":3})",
      R"({"t":"touch","phase":"moved","id":0,"x":1.5,"y":2.5})",
      R"({"t":"key","code":6,"down":true})",
      R"({"t":"clock","wall":1799114717})",
      R"({"t":"clock","mono":13})",
      R"({"t":"clock","budget":1.25})",
      R"({"t":"host","name":"getUUID","params":{"uuid":"x"}})",
      R"({"t":"in","src":"http#1"})",
      R"({"t":"net","method":"GET","url":"http://127.0.0.1:1337/parse/classes/A","body":"","completed":true,)"
      R"("status":200,"curl":0,"error":"","steps":[{"text":"{}"},{"progress":[2,2]},{"base64":"/w=="}]})",
      R"({"t":"cmd","cmd":{"cmd":"seed","value":3}})",
      R"({"t":"end"})",
      R"({"t":"drain"})",
      R"({"t":"frame","dt":0.0166,"n":4})",
      R"({"t":"stop","frames":4,"final":{"ledger":{"chips":5}}})",
  };
}

std::string joined(const std::vector<std::string>& text) {
  std::string out;
  for (const auto& line : text) out += line + "\n";
  return out;
}

bool read(const std::vector<std::string>& text, RecordFile& file, std::string& why) {
  std::istringstream in(joined(text));
  return readRecord(in, "t.rec", file, why);
}

TEST(RecordFormat, ARecordIsReadIntoTypedLines) {
  RecordFile file;
  std::string why;
  ASSERT_TRUE(read(sample(), file, why)) << why;
  const Header& h = file.header;
  EXPECT_EQ(h.launch["seed"].asString(), "7");
  EXPECT_EQ(h.wall, 1799114716);
  EXPECT_EQ(h.mono, 12);
  ASSERT_EQ(h.settings.size(), 2u);
  EXPECT_EQ(h.settings[1].key, "n");
  EXPECT_EQ(h.settings[1].type, "int");
  EXPECT_EQ(h.settings[1].value, "3");
  ASSERT_EQ(h.files.size(), 2u);
  EXPECT_EQ(h.files[0].bytes, "hi");
  EXPECT_EQ(h.files[1].path, "c.bin");
  EXPECT_EQ(h.files[1].bytes, std::string("\0\1\2", 3));

  // Net lines stand apart, by request; every other line in order.
  ASSERT_EQ(file.events.size(), 14u);
  const auto& e = file.events;
  EXPECT_EQ(e[0].t, "size");
  EXPECT_EQ(e[0].w, 1280);
  EXPECT_EQ(e[0].h, 720);
  EXPECT_EQ(e[1].t, "frame");
  EXPECT_DOUBLE_EQ(e[1].dt, 0.0166);
  EXPECT_EQ(e[1].count, 3u);
  EXPECT_EQ(e[1].line, 3);
  EXPECT_EQ(e[2].phase, engine::EventTouch::Phase::Moved);
  EXPECT_EQ(e[2].x, 1.5);
  EXPECT_EQ(e[2].y, 2.5);
  EXPECT_EQ(e[3].code, 6);
  EXPECT_TRUE(e[3].down);
  EXPECT_EQ(e[4].clock, Event::Clock::Wall);
  EXPECT_EQ(e[4].seconds, 1799114717);
  EXPECT_EQ(e[5].clock, Event::Clock::Mono);
  EXPECT_EQ(e[5].seconds, 13);
  EXPECT_EQ(e[6].clock, Event::Clock::Budget);
  EXPECT_EQ(e[6].budget, 1.25);
  EXPECT_EQ(e[7].name, "getUUID");
  EXPECT_EQ(e[7].params["uuid"].asString(), "x");
  EXPECT_EQ(e[8].src, "http#1");
  EXPECT_EQ(e[9].t, "cmd");
  EXPECT_EQ(e[9].command["cmd"].asString(), "seed");
  EXPECT_EQ(e[10].t, "end");
  EXPECT_EQ(e[11].t, "drain");
  EXPECT_EQ(e[12].count, 1u) << "a frame line without a count is one frame";
  EXPECT_EQ(e[13].t, "stop");
  EXPECT_EQ(e[13].final["ledger"]["chips"].asInt(), 5);
  EXPECT_EQ(e[13].line, 16);

  const auto& replies = file.net[requestKey("GET", "http://elsewhere/parse/classes/A", "")];
  ASSERT_EQ(replies.size(), 1u);
  const auto& x = replies.front();
  EXPECT_TRUE(x.completed);
  EXPECT_EQ(x.status, 200);
  ASSERT_EQ(x.steps.size(), 3u);
  EXPECT_EQ(x.steps[0].bytes, "{}");
  EXPECT_TRUE(x.steps[1].progress);
  EXPECT_EQ(x.steps[1].received, 2);
  EXPECT_EQ(x.steps[1].expected, 2);
  EXPECT_EQ(x.steps[2].bytes, "\xff");
}

TEST(RecordFormat, OptionalMembersOfANetLineTakeTheirDefaults) {
  auto text = sample();
  text[10] = R"({"t":"net","method":"POST","url":"http://h/parse/x","body":"b","steps":[]})";
  RecordFile file;
  std::string why;
  ASSERT_TRUE(read(text, file, why)) << why;
  const auto& x = file.net[requestKey("POST", "http://h/parse/x", "b")].front();
  EXPECT_FALSE(x.completed);
  EXPECT_EQ(x.status, 0);
  EXPECT_EQ(x.curlCode, 0);
  EXPECT_EQ(x.error, "");
}

struct Damage {
  const char* name;
  int line;  // 1-based line of the sample replaced by `text`; 0 leaves the sample whole
  std::string text;
  std::string why;  // the whole refusal
};

// Each member of another type than the format gives it, or missing, or out of its range.
std::vector<Damage> damages() {
  const std::string header = R"("launch":{},"wall":1,"mono":2,"settings":[],"files":[])";
  return {
      {"wall_as_text", 1, R"({"mzo_record":1,"launch":{},"wall":"1799114716","mono":2,"settings":[],"files":[]})",
       R"(t.rec:1: the header needs "wall" as an integer (it has text))"},
      {"mono_missing", 1, R"({"mzo_record":1,"launch":{},"wall":1,"settings":[],"files":[]})",
       R"(t.rec:1: the header needs "mono" as an integer)"},
      {"version_as_text", 1, R"({"mzo_record":"1",)" + header + "}",
       R"(t.rec:1: the header needs "mzo_record" as an integer (it has text))"},
      {"no_version", 1, "{" + header + "}", R"(t.rec:1: not a record (the first line has no "mzo_record" version))"},
      {"other_version", 1, R"({"mzo_record":2,)" + header + "}", "t.rec:1: record version 2; this program reads version 1"},
      {"launch_missing", 1, R"({"mzo_record":1,"wall":1,"mono":2,"settings":[],"files":[]})",
       R"(t.rec:1: the header needs "launch" as an object)"},
      {"settings_not_a_list", 1, R"({"mzo_record":1,"launch":{},"wall":1,"mono":2,"settings":{},"files":[]})",
       R"(t.rec:1: the header needs "settings" as a list (it has an object))"},
      {"settings_not_objects", 1, R"({"mzo_record":1,"launch":{},"wall":1,"mono":2,"settings":[1],"files":[]})",
       "t.rec:1: setting 1 of the header is not an object (it is 1)"},
      {"setting_value_a_number", 1,
       R"({"mzo_record":1,"launch":{},"wall":1,"mono":2,"settings":[{"key":"a","type":"int","value":5}],"files":[]})",
       R"(t.rec:1: setting 1 of the header needs "value" as text (it has 5))"},
      {"files_not_objects", 1, R"({"mzo_record":1,"launch":{},"wall":1,"mono":2,"settings":[],"files":[7]})",
       "t.rec:1: file 1 of the header is not an object (it is 7)"},
      {"file_path_a_list", 1, R"({"mzo_record":1,"launch":{},"wall":1,"mono":2,"settings":[],"files":[{"path":[],"text":""}]})",
       R"(t.rec:1: file 1 of the header needs "path" as text (it has a list))"},
      {"file_without_bytes", 1, R"({"mzo_record":1,"launch":{},"wall":1,"mono":2,"settings":[],"files":[{"path":"a"}]})",
       R"(t.rec:1: file 1 of the header needs "text" or "base64")"},
      {"file_bad_base64", 1,
       R"({"mzo_record":1,"launch":{},"wall":1,"mono":2,"settings":[],"files":[{"path":"a","base64":"@@"}]})",
       R"(t.rec:1: file 1 of the header needs "base64" as base64 (it has other text))"},
      {"kind_a_number", 2, R"({"t":5})", R"(t.rec:2: a line needs "t" as text (it has 5))"},
      {"unknown_kind", 2, R"({"t":"teleport"})", R"(t.rec:2: unknown kind of line "teleport")"},
      {"size_zero", 2, R"({"t":"size","w":0,"h":720})", R"(t.rec:2: a "size" line needs "w" as a number from 1 to 16384 (it has 0))"},
      {"frame_without_step", 3, R"({"t":"frame"})", R"(t.rec:3: a "frame" line needs "dt" as a number from 0)"},
      {"frame_backwards", 3, R"({"t":"frame","dt":-1})", R"(t.rec:3: a "frame" line needs "dt" as a number from 0 (it has -1))"},
      {"frame_count_zero", 3, R"({"t":"frame","dt":0.5,"count":0})",
       R"(t.rec:3: a "frame" line needs "count" as an integer from 1 (it has 0))"},
      {"frame_count_text", 3, R"({"t":"frame","dt":0.5,"count":"2"})",
       R"(t.rec:3: a "frame" line needs "count" as an integer from 1 (it has text))"},
      {"touch_phase", 4, R"({"t":"touch","phase":"hover","id":0,"x":1,"y":2})", R"(t.rec:4: unknown touch phase "hover")"},
      {"touch_id_fraction", 4, R"({"t":"touch","phase":"began","id":1.5,"x":1,"y":2})",
       R"(t.rec:4: a "touch" line needs "id" as an integer from -2147483648 to 2147483647 (it has 1.5))"},
      {"touch_x_text", 4, R"({"t":"touch","phase":"began","id":0,"x":"1","y":2})",
       R"(t.rec:4: a "touch" line needs "x" as a number (it has text))"},
      {"key_down_text", 5, R"({"t":"key","code":6,"down":"true"})",
       R"(t.rec:5: a "key" line needs "down" as true or false (it has text))"},
      {"clock_wall_text", 6, R"({"t":"clock","wall":"1799114717"})",
       R"(t.rec:6: a "clock" line needs "wall" as an integer (it has text))"},
      {"clock_mono_text_beside_budget", 7, R"({"t":"clock","mono":"x","budget":1})",
       R"(t.rec:7: a "clock" line needs "mono" as an integer (it has text))"},
      {"clock_of_nothing", 8, R"({"t":"clock"})", R"(t.rec:8: a "clock" line needs "wall", "mono" or "budget")"},
      {"host_unnamed", 9, R"({"t":"host","name":"","params":{}})",
       R"(t.rec:9: a "host" line needs "name" as non-empty text (it has empty text))"},
      {"in_from_nowhere", 10, R"({"t":"in","src":7})", R"(t.rec:10: a "in" line needs "src" as non-empty text (it has 7))"},
      {"status_as_text", 11, R"({"t":"net","method":"GET","url":"u","body":"","status":"200","steps":[]})",
       R"(t.rec:11: a "net" line needs "status" as an integer (it has text))"},
      {"completed_as_text", 11, R"({"t":"net","method":"GET","url":"u","body":"","completed":"yes","steps":[]})",
       R"(t.rec:11: a "net" line needs "completed" as true or false (it has text))"},
      {"url_missing", 11, R"({"t":"net","method":"GET","body":"","steps":[]})", R"(t.rec:11: a "net" line needs "url" as text)"},
      {"steps_not_objects", 11, R"({"t":"net","method":"GET","url":"u","body":"","steps":[5]})",
       R"(t.rec:11: step 1 of a "net" line is not an object (it is 5))"},
      {"progress_as_text", 11, R"({"t":"net","method":"GET","url":"u","body":"","steps":[{"text":""},{"progress":["1",2]}]})",
       R"(t.rec:11: step 2 of a "net" line needs "progress" as a list of 2 integers)"},
      {"step_of_nothing", 11, R"({"t":"net","method":"GET","url":"u","body":"","steps":[{}]})",
       R"(t.rec:11: step 1 of a "net" line needs "text" or "base64")"},
      {"cmd_a_number", 12, R"({"t":"cmd","cmd":5})", R"(t.rec:12: a "cmd" line needs "cmd" as an object (it has 5))"},
      {"cmd_unnamed", 12, R"({"t":"cmd","cmd":{"seconds":1}})", R"(t.rec:12: the "cmd" of a "cmd" line needs "cmd" as text)"},
      {"final_not_an_object", 16, R"({"t":"stop","final":5})", R"(t.rec:16: a "stop" line needs "final" as an object (it has 5))"},
      {"too_deep", 9, R"({"t":"host","name":"x","params":)" + std::string(300, '[') + std::string(300, ']') + "}",
       "t.rec:9: not valid JSON"},
      {"not_an_object", 9, "[1,2]", "t.rec:9: not a JSON object"},
  };
}

class DamagedRecordFormat : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedRecordFormat, IsRefusedInOneLine) {
  auto text = sample();
  const Damage& d = GetParam();
  if (d.line > 0) text.at(static_cast<size_t>(d.line - 1)) = d.text;
  RecordFile file;
  std::string why;
  EXPECT_FALSE(read(text, file, why));
  // The whole reason, but for what a JSON parser says in its own words.
  if (d.why.find("not valid JSON") != std::string::npos) EXPECT_EQ(why.rfind(d.why, 0), 0u) << why;
  else EXPECT_EQ(why, d.why);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedRecordFormat, ::testing::ValuesIn(damages()),
                         [](const ::testing::TestParamInfo<Damage>& param) { return std::string(param.param.name); });

TEST(RecordFormat, AWholeRecordOrNothing) {
  RecordFile file;
  std::string why;
  auto text = sample();
  text.push_back(R"({"t":"frame","dt":0.1})");
  EXPECT_FALSE(read(text, file, why));
  EXPECT_EQ(why, R"(t.rec:17: a line after the closing "stop" line)");
  text = sample();
  text.pop_back();
  EXPECT_FALSE(read(text, file, why));
  EXPECT_EQ(why, R"(t.rec:15: truncated: the record ends without its closing "stop" line)");
  EXPECT_FALSE(read({}, file, why));
  EXPECT_EQ(why, "t.rec: empty: no header line");
  // Blank lines are no lines.
  text = sample();
  text.insert(text.begin() + 2, "  ");
  EXPECT_TRUE(read(text, file, why)) << why;
}

}  // namespace
}  // namespace replay
