// The backend client against a loopback server that answers what each case needs: failures,
// bad bodies, late answers, and the request encoding.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>

#include "backend/backend_fixture.h"
#include "config/setting_keys.h"
#include "support/log_capture.h"

namespace mzo::testing {
namespace {

using namespace std::chrono_literals;

// Answers "METHOD /path" with a canned status and body, optionally after a delay.
class FakeParse {
 public:
  struct Answer {
    int status = 200;
    std::string body;
    int delayMs = 0;
  };
  FakeParse() {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
      Answer a;
      {
        std::lock_guard lock(mutex_);
        const std::string route = req.method + " " + req.path;
        auto queued = queued_.find(route);
        auto it = answers_.find(route);
        if (queued != queued_.end() && !queued->second.empty()) {
          a = queued->second.front();
          queued->second.pop_front();
        } else {
          a = it == answers_.end() ? Answer{404, R"({"code":101,"error":"not found"})"} : it->second;
        }
        ++hits_;
        ++routeHits_[route];
      }
      if (a.delayMs > 0) {
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, std::chrono::milliseconds(a.delayMs), [this] { return stopping_; });
      }
      res.status = a.status;
      res.set_content(a.body, "application/json");
    };
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    server_.Put(".*", handler);
    server_.Delete(".*", handler);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~FakeParse() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    server_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/parse"; }
  void answer(const std::string& route, Answer a) {
    std::lock_guard lock(mutex_);
    answers_[route] = std::move(a);
  }
  // Answered once, before the standing answer of the route.
  void answerOnce(const std::string& route, Answer a) {
    std::lock_guard lock(mutex_);
    queued_[route].push_back(std::move(a));
  }
  int hits() const {
    std::lock_guard lock(mutex_);
    return hits_;
  }
  int hits(const std::string& route) const {
    std::lock_guard lock(mutex_);
    auto it = routeHits_.find(route);
    return it == routeHits_.end() ? 0 : it->second;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::map<std::string, Answer> answers_;
  std::map<std::string, std::deque<Answer>> queued_;
  std::map<std::string, int> routeHits_;
  int hits_ = 0;
};

class BackendClient : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    kPARSE_SERVER = fake_.base();
    kPARSE_APPID = "test-app";
  }
  void signedIn() {
    store().setString(keys::userid, "u1");
    store().setString(keys::sessionToken, "r:tok");
  }
  FakeParse fake_;
  LogCapture log_;
};

TEST_F(BackendClient, RefusedConnectionGivesEachOperationsFailureReply) {
  // Port 1 is expected to have no listener, so the connection is refused. The replies differ by
  // operation: status 1 for login, save and function calls, null for a read, rank -1 for a rank
  // and an empty objects array for a top list.
  kPARSE_SERVER = "http://127.0.0.1:1/parse";
  signedIn();
  store().setString(keys::uuid, "dev");
  EXPECT_EQ((*call("pf_login", json(R"({"type":1})")))["status"].asInt(), 1);
  EXPECT_EQ((*call("pf_islogin", Json::Value()))["status"].asInt(), 1);
  EXPECT_TRUE(call("pf_read", json(R"({"tablename":"GameData"})"))->isNull());
  EXPECT_EQ((*call("pf_save", json(R"({"tablename":"GameData","chips":"1"})")))["status"].asInt(), 1);
  EXPECT_EQ((*call("pf_func", json(R"({"method":"test","parms":{}})")))["status"].asInt(), 1);
  EXPECT_EQ((*call("pf_rank", json(R"({"tablename":"Score","orderby":"chips","chips":"5"})")))["rank"].asInt(), -1);
  auto top = call("pf_top", json(R"({"tablename":"Score","orderby":"chips","limit":3})"));
  EXPECT_TRUE((*top)["objects"].isArray());
  EXPECT_EQ((*top)["objects"].size(), 0u);
  EXPECT_EQ(store().getString(keys::userid, ""), "u1");  // nothing lost
}

TEST_F(BackendClient, AnAnswerAfterTheTimeOutFailsAtTheTimeOutAndItsBodyIsDropped) {
  install(2000, 300);
  signedIn();
  // The answer is held for 1500 ms and the call must fail in under 1400 ms, so the failure cannot
  // have come from the answer.
  fake_.answer("GET /parse/users/me", {200, R"({"objectId":"late","sessionToken":"r:late"})", 1500});
  auto start = std::chrono::steady_clock::now();
  auto reply = call("pf_islogin", Json::Value());
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ((*reply)["status"].asInt(), 1);
  EXPECT_LT(took, 1400ms);
  // Whatever arrives later changes nothing.
  int late = 0;
  // Listens under the same key for the late answer. The pump below has no end condition, so it
  // runs its full 1500 ms and passes the moment the server answers.
  Dispather::set("pf_islogin", [&late](const Json::Value&) { ++late; });
  pumpUntil([] { return false; }, 1500ms);
  EXPECT_EQ(late, 0);
  EXPECT_EQ(store().getString(keys::sessionToken, ""), "r:tok");
  EXPECT_EQ(store().getString(keys::userid, ""), "u1");
}

// One row of the table below: name becomes the test's suffix, route and body go to the fake
// server, and message and params, as JSON text, make the call.
struct BadBody {
  const char* name;
  const char* route;
  const char* body;
  const char* message;
  const char* params;
};

class BadBodies : public BackendClient, public ::testing::WithParamInterface<BadBody> {};

TEST_P(BadBodies, GiveTheFailureReply) {
  const BadBody& c = GetParam();
  signedIn();
  store().setString(keys::uuid, "dev");
  // The status is 200, so it is the body alone that has to make the call fail.
  fake_.answer(c.route, {200, c.body});
  auto reply = call(c.message, json(c.params));
  ASSERT_TRUE(reply.has_value());
  // A failed read answers null, where the other messages answer an object with status 1.
  if (std::string(c.message) == "pf_read") {
    EXPECT_TRUE(reply->isNull()) << reply->toStyledString();
  } else {
    EXPECT_EQ((*reply)["status"].asInt(), 1) << reply->toStyledString();
  }
  EXPECT_EQ(store().getString(keys::sessionToken, ""), "r:tok");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadBodies,
    ::testing::Values(
        BadBody{"LoginNotJson", "POST /parse/users", "<html>oops</html>", "pf_login", R"({"type":1})"},
        BadBody{"LoginTokenNotText", "POST /parse/users", R"({"objectId":"a1","sessionToken":17})", "pf_login",
                R"({"type":1})"},
        BadBody{"LoginObjectIdUnsafe", "POST /parse/users", R"({"objectId":"../x","sessionToken":"r:n"})",
                "pf_login", R"({"type":1})"},
        BadBody{"MeIsAnArray", "GET /parse/users/me", R"([{"sessionToken":"r:n","objectId":"a"}])", "pf_islogin",
                "null"},
        BadBody{"ResultsNotArray", "GET /parse/classes/GameData", R"({"results":{"0":{}}})", "pf_read",
                R"({"tablename":"GameData"})"},
        BadBody{"ReadNotJson", "GET /parse/classes/GameData", "not json", "pf_read", R"({"tablename":"GameData"})"},
        BadBody{"FunctionWithoutResult", "POST /parse/functions/test", R"({"answer":1})", "pf_func",
                R"({"method":"test","parms":{}})"},
        BadBody{"CreateWithoutObjectId", "POST /parse/classes/GameData", R"({"createdAt":"x"})", "pf_save",
                R"({"tablename":"GameData","chips":"1"})"}),
    [](const ::testing::TestParamInfo<BadBody>& p) { return std::string(p.param.name); });

TEST_F(BackendClient, ARouteMadeBeforeClearOrResetNeverDelivers) {
  signedIn();
  fake_.answer("POST /parse/functions/slow", {200, R"({"result":1})", 300});
  for (bool useClear : {true, false}) {
    int old = 0, fresh = 0;
    Dispather::send("pf_func", json(R"({"method":"slow","parms":{}})"), [&old](const Json::Value&) { ++old; });
    if (useClear) Dispather::clear();
    else Dispather::reset("pf_func");
    // A new registration under the same key: the old reply must not reach it.
    Dispather::set("pf_func", [&fresh](const Json::Value&) { ++fresh; });
    int hitsBefore = fake_.hits();
    // Waits up to 2 s for the request to reach the server and then pumps 500 ms more, longer than
    // the 300 ms delay, so a stray delivery would show in the counters.
    pumpUntil([&] { return fake_.hits() > hitsBefore; }, 2s);
    pumpUntil([] { return false; }, 500ms);
    EXPECT_EQ(old, 0) << (useClear ? "clear" : "reset");
    EXPECT_EQ(fresh, 0) << (useClear ? "clear" : "reset");
  }
}

TEST_F(BackendClient, TwoReadsBeforeTheFirstReplyEachReachTheirOwnCallback) {
  signedIn();
  fake_.answer("GET /parse/classes/GameData", {200, R"({"results":[{"objectId":"g1"}]})"});
  fake_.answer("GET /parse/classes/GameData/g1", {200, R"({"objectId":"g1","chips":"4"})"});
  int first = 0, second = 0;
  // Both sends name the same message, so the second must not take over the callback of the first.
  Dispather::send("pf_read", json(R"({"tablename":"GameData"})"), [&](const Json::Value&) { ++first; });
  Dispather::send("pf_read", json(R"({"tablename":"GameData"})"), [&](const Json::Value&) { ++second; });
  ASSERT_TRUE(pumpUntil([&] { return first == 1 && second == 1; }));
}

TEST_F(BackendClient, HeadersAreSortedNameColonValueAndCarryTheSessionOnceSignedIn) {
  fake_.answer("POST /parse/functions/f", {200, R"({"result":true})"});
  call("pf_func", json(R"({"method":"f","parms":{"a":1}})"));
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].headers, (std::vector<std::string>{"Content-Type:application/json", "X-Parse-Application-Id:test-app"}));
  signedIn();
  seen_.clear();
  call("pf_func", json(R"({"method":"f","parms":{"a":1}})"));
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].headers, (std::vector<std::string>{"Content-Type:application/json",
                                                        "X-Parse-Application-Id:test-app",
                                                        "X-Parse-Session-Token:r:tok"}));
  // Compared as parsed JSON, so spacing and key order do not matter. The body is the parms object
  // alone, as the method name went into the path.
  EXPECT_EQ(json(seen_[0].body), json(R"({"a":1})"));
  // The login request never carries a session.
  seen_.clear();
  store().setString(keys::uuid, "dev");
  call("pf_login", json(R"({"type":1})"));
  ASSERT_GE(seen_.size(), 1u);
  EXPECT_FALSE(seen_[0].hasHeaderNamed("X-Parse-Session-Token"));
}

TEST_F(BackendClient, AHeaderValueWithALineBreakIsNeverSent) {
  store().setString(keys::userid, "u1");
  // A carriage return with line feed, a line feed alone and a zero byte. The length 5 keeps the
  // zero byte and the b after it, where the bare literal would end at "r:a".
  const std::vector<std::string> tokens = {"r:a\r\nX-Parse-Master-Key: k", "r:a\nb", std::string("r:a\0b", 5)};
  for (const std::string& token : tokens) {
    store().setString(keys::sessionToken, token);
    seen_.clear();
    auto reply = call("pf_islogin", Json::Value());
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ((*reply)["status"].asInt(), 1);
    EXPECT_TRUE(seen_.empty());
  }
  EXPECT_EQ(fake_.hits(), 0);
}

TEST_F(BackendClient, UnsafeNamesAreRefusedWithoutARequest) {
  signedIn();
  EXPECT_TRUE(call("pf_read", json(R"({"tablename":"GameData/../users"})"))->isNull());
  EXPECT_EQ((*call("pf_save", json(R"({"tablename":"Game Data","chips":"1"})")))["status"].asInt(), 1);
  EXPECT_EQ((*call("pf_func", json(R"({"method":"test?x=1","parms":{}})")))["status"].asInt(), 1);
  EXPECT_EQ((*call("pf_rank", json(R"({"tablename":"Score","orderby":"chips\"","chips":"1"})")))["rank"].asInt(), -1);
  // The id of a saved object is looked up under the table's name. With this one refused, the save
  // turns to a create, which does reach the server and gets the default 404, hence status 1 and
  // the single hit.
  store().setString("GameData", "../../users/me");
  EXPECT_EQ((*call("pf_save", json(R"({"tablename":"GameData","chips":"1"})")))["status"].asInt(), 1);
  EXPECT_EQ(fake_.hits(), 1);  // only the create behind the refused stored id
}

TEST_F(BackendClient, ACreateWithoutAPlayerIsRefusedNotMadePublic) {
  auto reply = call("pf_save", json(R"({"tablename":"GameData","chips":"1"})"));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ((*reply)["status"].asInt(), 1);
  // This send has no callback to wait on, so the pump gives a wrongly sent request 100 ms to show
  // up in hits().
  nsparse::Parse::send("pf_log", json(R"({"tablename":"purchase","sku":"x"})"), {}, false);
  pumpUntil([] { return false; }, 100ms);
  EXPECT_EQ(fake_.hits(), 0);
  EXPECT_TRUE(log_.contains("no signed-in player"));
}

// The player's one GameData row: a failed look-up is never "no row", and a create the server
// refuses as a duplicate adopts the row it already holds.
TEST_F(BackendClient, ASaveAfterAFailedLookUpCreatesNothingAndKeepsNoRow) {
  signedIn();
  fake_.answer("GET /parse/classes/GameData", {503, R"({"error":"unavailable"})"});
  fake_.answer("POST /parse/classes/GameData", {201, R"({"objectId":"made"})"});
  EXPECT_TRUE(call("pf_read", json(R"({"tablename":"GameData"})"))->isNull());
  EXPECT_EQ((*call("pf_save", json(R"({"tablename":"GameData","chips":"1"})")))["status"].asInt(), 1);
  EXPECT_EQ(fake_.hits("GET /parse/classes/GameData"), 2) << "the save looked the row up again";
  EXPECT_EQ(fake_.hits("POST /parse/classes/GameData"), 0);
  EXPECT_EQ(store().getString("GameData", ""), "");
}

TEST_F(BackendClient, ADuplicateCreateAdoptsTheExistingRowAndStoresItsId) {
  signedIn();
  fake_.answerOnce("GET /parse/classes/GameData", {200, R"({"results":[]})"});
  fake_.answer("GET /parse/classes/GameData", {200, R"({"results":[{"objectId":"old","userid":"u1","chips":"7"}]})"});
  fake_.answer("POST /parse/classes/GameData", {400, R"({"code":137,"error":"A duplicate value for a field with unique values was provided"})"});
  fake_.answer("PUT /parse/classes/GameData/old", {200, R"({"updatedAt":"2027-01-01T00:00:00.000Z"})"});
  EXPECT_EQ((*call("pf_save", json(R"({"tablename":"GameData","chips":"9"})")))["status"].asInt(), 0);
  EXPECT_EQ(store().getString("GameData", ""), "old");
  EXPECT_EQ(fake_.hits("PUT /parse/classes/GameData/old"), 1);
  install(2000, 2000);  // a relaunch: the stored id, no query
  fake_.answer("GET /parse/classes/GameData/old", {200, R"({"objectId":"old","userid":"u1","chips":"9"})"});
  EXPECT_EQ((*call("pf_read", json(R"({"tablename":"GameData"})")))["chips"].asString(), "9");
  EXPECT_EQ(fake_.hits("GET /parse/classes/GameData"), 2);
}

TEST_F(BackendClient, SavesWaitingForTheSameLookUpMakeOneRow) {
  signedIn();
  fake_.answer("GET /parse/classes/GameData", {200, R"({"results":[]})", 200});
  fake_.answer("POST /parse/classes/GameData", {201, R"({"objectId":"one"})"});
  fake_.answer("PUT /parse/classes/GameData/one", {200, R"({})"});
  int replies = 0;
  for (int i = 0; i < 3; ++i)
    Dispather::send("pf_save", json(R"({"tablename":"GameData","chips":"1"})"), [&](const Json::Value&) { ++replies; });
  pumpUntil([&] { return replies == 1; });  // one callback per name: the last send's
  pumpUntil([&] { return fake_.hits("PUT /parse/classes/GameData/one") == 3; });
  EXPECT_EQ(fake_.hits("GET /parse/classes/GameData"), 1);
  EXPECT_EQ(fake_.hits("POST /parse/classes/GameData"), 1);
}

TEST_F(BackendClient, IsLoginWithoutATokenAnswersAtOnce) {
  // With no token stored there is nothing to ask the server, so the reply must come without a wait
  // and without a request.
  auto reply = call("pf_islogin", Json::Value(), 0ms);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ((*reply)["status"].asInt(), 1);
  EXPECT_TRUE(seen_.empty());
}

TEST_F(BackendClient, SequencedSendsCountFromOneAndClearStartsAgain) {
  // The last argument asks for a numbered key, which send returns; clear() sets the counter back,
  // so pf_job1 comes round again.
  EXPECT_EQ(Dispather::send("pf_job", Json::Value(), {}, true), "pf_job1");
  EXPECT_EQ(Dispather::send("pf_job", Json::Value(), {}, true), "pf_job2");
  Dispather::clear();
  EXPECT_EQ(Dispather::send("pf_job", Json::Value(), {}, true), "pf_job1");
  EXPECT_TRUE(seen_.empty());
}

TEST(BackendEncoding, Urlencode) {
  // Bytes outside letters, digits and - . _ ~ become a percent sign and two lower-case hex digits;
  // a space is %20, not a plus. Encoding works on bytes, so a two-byte UTF-8 character gives two
  // groups and a three-byte one three.
  EXPECT_EQ(nsparse::util::urlencode("a b/c"), "a%20b%2fc");
  EXPECT_EQ(nsparse::util::urlencode("-._~AZaz09"), "-._~AZaz09");
  EXPECT_EQ(nsparse::util::urlencode("\xc3\xa9"), "%c3%a9");
  EXPECT_EQ(nsparse::util::urlencode("\xe2\x82\xac"), "%e2%82%ac");
}

TEST(BackendEncoding, QueryStringSortsNamesAndKeepsTheMinus) {
  EXPECT_EQ(nsparse::util::queryString(json(R"({"order":"-score","limit":10})")), "limit=10&order=-score");
  std::string where = nsparse::util::queryString(json(R"({"where":{"userid":"a b"}})"));
  EXPECT_EQ(where.rfind("where=%7b", 0), 0u) << where;
  EXPECT_EQ(where.find(' '), std::string::npos);
  // The largest signed 64-bit value must be written digit for digit, which a detour through double
  // would not keep.
  EXPECT_EQ(nsparse::util::queryString(json(R"({"count":1,"limit":0,"big":9223372036854775807})")),
            "big=9223372036854775807&count=1&limit=0");
}

TEST(BackendEncoding, Atoll) {
  EXPECT_EQ(nsparse::util::atoll("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(nsparse::util::atoll("-42abc"), -42);
  EXPECT_EQ(nsparse::util::atoll("x"), 0);
}

TEST(BackendEncoding, ServerAddresses) {
  struct Case {
    const char* in;
    const char* out;
  };
  // An accepted address loses its trailing slash; a refused one gives an empty string. Refused are
  // user info, schemes other than http and https, white space, a missing host and a query.
  for (const Case& c : {Case{"https://api.example.com/parse/", "https://api.example.com/parse"},
                        Case{"http://127.0.0.1:1337/parse", "http://127.0.0.1:1337/parse"},
                        Case{"https://user:pw@api.example.com/parse", ""}, Case{"ftp://x/parse", ""},
                        Case{"https://api.example.com/pa rse", ""}, Case{"https://a.com/p\n", ""},
                        Case{"javascript:alert(1)", ""}, Case{"https:///parse", ""},
                        Case{"https://a.com/parse?x=1", ""}, Case{"", ""}}) {
    EXPECT_EQ(nsparse::util::normalizeServerUrl(c.in), c.out) << c.in;
  }
}

TEST(BackendEncoding, SafeNames) {
  EXPECT_TRUE(nsparse::util::isSafeName("GameData"));
  EXPECT_TRUE(nsparse::util::isSafeName("a_1"));
  // Table and method names become a part of the request path, so slashes, dots, blanks, line
  // breaks and percent signs are refused, and so is an empty name.
  for (const char* bad : {"", "a/b", "a.b", "a b", "a%2f", "..", "a\nb"}) EXPECT_FALSE(nsparse::util::isSafeName(bad)) << bad;
}

}  // namespace
}  // namespace mzo::testing
