// The backend client against the real local Parse Server (scripts/backend start).
#include <gtest/gtest.h>

#include <random>

#include "backend/backend_fixture.h"
#include "desktop/host/desktop_host.h"
#include "config/setting_keys.h"
#include "support/log_capture.h"

namespace mzo::testing {
namespace {

// `scripts/backend seed` for the server these tests talk to: its port from the address under test.
std::string seedCommand(int players) {
  std::string base = backendUrl();
  std::string port = "1337";
  auto colon = base.find(':', base.find("//") + 2);
  if (colon != std::string::npos) port = base.substr(colon + 1, base.find('/', colon) - colon - 1);
  return "MZO_PARSE_PORT=" + port + " MZO_BACKEND_URL=" + base + " " + sourceDir() + "/scripts/backend seed " +
         std::to_string(players) + " >/dev/null";
}

// Two random draws make a repeated run very unlikely to sign in to an account that an earlier run
// created on the same server.
std::string randomId(const std::string& prefix) {
  std::random_device rd;
  return prefix + std::to_string(rd()) + "-" + std::to_string(rd());
}

class LiveBackend : public BackendFixture {
 protected:
  // Runs once before the first test of the suite; each SetUp then copies the id into kPARSE_APPID.
  static void SetUpTestSuite() {
    std::ifstream in(sourceDir() + "/assets/plugins.json");
    Json::Value plugins;
    in >> plugins;
    appId() = plugins["parse"]["pid"].asString();
  }
  static std::string& appId() {
    static std::string id;
    return id;
  }

  void SetUp() override {
    BackendFixture::SetUp();
    kPARSE_SERVER = backendUrl();
    kPARSE_APPID = appId();
    // Answers at once when the server is up; a clear failure otherwise.
    auto health = std::make_shared<std::optional<bool>>();
    nsparse::requestConf conf;
    conf.url = kPARSE_SERVER + "/health";
    conf.callback = [health](bool ok, const Json::Value&) { *health = ok; };
    nsparse::util::send(conf);
    pumpUntil([&] { return health->has_value(); });
    ASSERT_TRUE(health->value_or(false)) << "no Parse Server at " << kPARSE_SERVER
                                         << " (scripts/backend start, or the README's test command)";
    seen_.clear();
  }

  // A new device: a fresh identifier, signed in as a guest.
  Json::Value newGuest() {
    // The identifier decides which guest account the login reaches, so replacing it before
    // pf_login gives a different player on the same store and client.
    store().setString(keys::uuid, randomId("Device-"));
    auto reply = call("pf_login", json(R"({"type":1})"));
    EXPECT_TRUE(reply.has_value());
    EXPECT_EQ((*reply)["status"].asInt(), 0) << reply->toStyledString();
    return reply ? *reply : Json::Value();
  }
};

// A new guest has no stored row id, so the read first queries by condition, finds nothing, creates
// the row with a POST and then fetches it by the objectId it was given. The ACL must name this
// user and nobody else; a public entry would appear as a second member name and fail the
// comparison.
TEST_F(LiveBackend, NewPlayersFirstReadQueriesCreatesThenFetchesAnOwnerOnlyRow) {
  Json::Value login = newGuest();
  std::string userid = store().getString(keys::userid, "");
  ASSERT_FALSE(userid.empty());
  EXPECT_EQ(login["user"]["userid"].asString(), userid);
  // Drops the login's own requests, so the indices below start at the read.
  seen_.clear();
  auto row = call("pf_read", json(R"({"tablename":"GameData"})"));
  ASSERT_TRUE(row.has_value());
  ASSERT_TRUE(row->isObject()) << row->toStyledString();
  ASSERT_EQ(seen_.size(), 3u);
  EXPECT_EQ(seen_[0].method, "GET");
  EXPECT_NE(seen_[0].url.find("/classes/GameData?where="), std::string::npos);
  EXPECT_EQ(seen_[1].method, "POST");
  EXPECT_EQ(seen_[2].method, "GET");
  EXPECT_EQ(seen_[2].url, kPARSE_SERVER + "/classes/GameData/" + (*row)["objectId"].asString());
  EXPECT_EQ((*row)["userid"].asString(), userid);
  Json::Value acl = (*row)["ACL"];
  EXPECT_EQ(acl.getMemberNames(), std::vector<std::string>{userid});
  EXPECT_TRUE(acl[userid]["read"].asBool());
  EXPECT_TRUE(acl[userid]["write"].asBool());
}

// The amounts are chosen to break any step that goes through a double: 9007199254740993 is 2^53 +
// 1 and would come back as 9007199254740992, and 9223372036854775807 is the largest int64. The
// second save must go straight to the row by its stored id, with no query before it.
TEST_F(LiveBackend, SaveWithAStoredRowIdIsOnePutAndAmountsStayDecimalText) {
  newGuest();
  auto first = call("pf_save", json(R"({"tablename":"GameData","chips":"9007199254740993","gems":"12"})"));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ((*first)["status"].asInt(), 0);
  std::string id = store().getString("GameData", "");
  ASSERT_FALSE(id.empty());
  install(5000, 15000);  // a new process: nothing cached, the id is in the settings
  seen_.clear();
  auto second = call("pf_save", json(R"({"tablename":"GameData","chips":"9223372036854775807","gems":"13"})"));
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ((*second)["status"].asInt(), 0);
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].method, "PUT");
  EXPECT_EQ(seen_[0].url, kPARSE_SERVER + "/classes/GameData/" + id);
  // Another empty cache, so the read below has to get the amounts from the server and not from
  // what the save left in memory.
  install(5000, 15000);
  auto row = call("pf_read", json(R"({"tablename":"GameData"})"));
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ((*row)["objectId"].asString(), id);
  // Comparing whole Json values checks the type as well: a number with the same digits would not
  // equal this string.
  EXPECT_EQ((*row)["chips"], Json::Value("9223372036854775807"));
  EXPECT_EQ((*row)["gems"], Json::Value("13"));
}

// Three steps: an ordinary save of the user row, a save that tries to set "blocked" to 1 and must
// be refused with status 1, and a fresh look at the user. The last step shows that the refused
// save changed nothing and that the first one was kept.
TEST_F(LiveBackend, UserSaveIsAPutOnTheUsersRowWithTheSessionAndBlockedIsTheTeamsOnly) {
  newGuest();
  std::string userid = store().getString(keys::userid, "");
  std::string token = store().getString(keys::sessionToken, "");
  store().setString(keys::lcname, "Tester");  // a row save always takes the name from the settings
  seen_.clear();
  auto saved = call("pf_save", json(R"({"tablename":"user","lcname":"Tester","blocked":0,"ltid":3})"));
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ((*saved)["status"].asInt(), 0);
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].method, "PUT");
  EXPECT_EQ(seen_[0].url, kPARSE_SERVER + "/users/" + userid);
  // Header lines are compared whole, with no space after the colon.
  EXPECT_TRUE(seen_[0].hasHeader("X-Parse-Session-Token:" + token));
  auto locked = call("pf_save", json(R"({"tablename":"user","blocked":1})"));
  ASSERT_TRUE(locked.has_value());
  EXPECT_EQ((*locked)["status"].asInt(), 1);
  auto me = call("pf_islogin", Json::Value());
  ASSERT_TRUE(me.has_value());
  EXPECT_EQ((*me)["status"].asInt(), 0);
  EXPECT_EQ((*me)["user"]["blocked"].asInt(), 0);
  EXPECT_EQ((*me)["user"]["lcname"].asString(), "Tester");
  EXPECT_EQ((*me)["user"]["ltid"].asInt(), 3);
}

// A lobby built before any login saves the user record: nothing may be made or remembered then,
// and the user record's later saves (this process or the next, a device that kept a row id
// from such a save too) go to the signed-in account's own row.
TEST_F(LiveBackend, AUserSaveBeforeAnyLoginIsRefusedAndLaterSavesReachTheAccountsRow) {
  store().setString(keys::uuid, randomId("Device-"));
  auto early = call("pf_save", json(R"({"tablename":"user","lcavatar":"avatars/avata4.png"})"));
  ASSERT_TRUE(early.has_value());
  EXPECT_EQ((*early)["status"].asInt(), 1);
  auto earlyGame = call("pf_save", json(R"({"tablename":"GameData","chips":"5"})"));
  ASSERT_TRUE(earlyGame.has_value());
  EXPECT_EQ((*earlyGame)["status"].asInt(), 1);
  EXPECT_TRUE(seen_.empty()) << seen_.size() << " requests, the first " << seen_[0].method << " " << seen_[0].url;
  EXPECT_EQ(store().getString("users", ""), "");
  EXPECT_EQ(store().getString("GameData", ""), "");

  newGuest();
  const std::string userid = store().getString(keys::userid, "");
  store().setString(keys::lcavatar, "avatars/avata9.png");  // a row save takes it from the settings
  for (const char* when : {"after the login", "in a new process", "with a stray row id kept"}) {
    if (std::string(when) != "after the login") install(5000, 15000);
    if (std::string(when) == "with a stray row id kept") store().setString("users", "Xq1stray0Id");
    seen_.clear();
    auto saved = call("pf_save", json(R"({"tablename":"user","lcavatar":"avatars/avata9.png"})"));
    ASSERT_TRUE(saved.has_value()) << when;
    EXPECT_EQ((*saved)["status"].asInt(), 0) << when;
    ASSERT_EQ(seen_.size(), 1u) << when;
    EXPECT_EQ(seen_[0].method, "PUT") << when;
    EXPECT_EQ(seen_[0].url, kPARSE_SERVER + "/users/" + userid) << when;
  }
  auto me = call("pf_islogin", Json::Value());
  ASSERT_TRUE(me.has_value());
  EXPECT_EQ((*me)["user"]["lcavatar"].asString(), "avatars/avata9.png");
}

// A save the server refuses as malformed says why in one line; the next sound save goes through.
TEST_F(LiveBackend, AMalformedSaveIsRefusedInOneLineAndTheNextSaveGoesThrough) {
  newGuest();
  LogCapture log;
  auto bad = call("pf_save", json(R"({"tablename":"GameData","chips":"-1","gems":"3"})"));
  ASSERT_TRUE(bad.has_value());
  EXPECT_EQ((*bad)["status"].asInt(), 1);
  EXPECT_TRUE(log.contains("the server refused the save to \"GameData\" (code 162: \"chips\" must be decimal text"))
      << ::testing::PrintToString(log.lines());
  auto good = call("pf_save", json(R"({"tablename":"GameData","chips":"7","gems":"3"})"));
  ASSERT_TRUE(good.has_value());
  EXPECT_EQ((*good)["status"].asInt(), 0);
  install(5000, 15000);
  auto row = call("pf_read", json(R"({"tablename":"GameData"})"));
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ((*row)["chips"].asString(), "7");
}

// Signs in with the mixed-case identifier and then with the same one in capitals. For example
// "AbC-12-34" is stored back as "abc-12-34", the second login starts from "ABC-12-34", and both
// must end at the same userid.
TEST_F(LiveBackend, TheSameAnonymousIdInAnyCaseIsTheSameAccount) {
  std::string device = randomId("AbC-");
  store().setString(keys::uuid, device);
  auto first = call("pf_login", json(R"({"type":1})"));
  ASSERT_TRUE(first.has_value());
  std::string userid = store().getString(keys::userid, "");
  std::string lowered = device;
  // The cast matters because std::tolower is undefined for a negative char value.
  for (auto& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(store().getString(keys::uuid, ""), lowered);  // written back lowered
  // Clears the session of the first login, so the second one has to find the account by its
  // identifier.
  store().setString(keys::sessionToken, "");
  for (auto& c : device) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  store().setString(keys::uuid, device);
  auto again = call("pf_login", json(R"({"type":1})"));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ((*again)["status"].asInt(), 0);
  EXPECT_EQ(store().getString(keys::userid, ""), userid);
}

TEST_F(LiveBackend, CreatedRowsAreUnreadableWithAnotherPlayersSession) {
  newGuest();
  auto row = call("pf_read", json(R"({"tablename":"GameData"})"));
  ASSERT_TRUE(row.has_value() && row->isObject());
  std::string rowUrl = kPARSE_SERVER + "/classes/GameData/" + (*row)["objectId"].asString();
  // Signing in again replaces the stored session, so the request below is made as the second
  // player.
  newGuest();  // another device, another player, on this client
  auto result = std::make_shared<std::optional<std::pair<bool, Json::Value>>>();
  nsparse::requestConf conf;
  conf.url = rowUrl;
  conf.callback = [result](bool ok, const Json::Value& body) { *result = std::make_pair(ok, body); };
  // Sent directly to the first player's row; pf_read would look up a row for the current player
  // instead.
  nsparse::util::send(conf);
  ASSERT_TRUE(pumpUntil([&] { return result->has_value(); }));
  EXPECT_FALSE((*result)->first);
  // Parse's "object not found": a row hidden by its ACL is reported like one that does not exist,
  // so the answer does not reveal that it is there.
  EXPECT_EQ((*result)->second["code"].asInt(), 101);
}

// The caller passes only the table and the sku; the platform and the ACL must be added on the way
// out, so they are checked in the body that was sent. The query afterwards then shows that the
// server stored the row under this player.
TEST_F(LiveBackend, PurchaseLogIsAnOwnerOnlyRowWithThePlatform) {
  newGuest();
  std::string userid = store().getString(keys::userid, "");
  seen_.clear();
  nsparse::Parse::send("pf_log", json(R"({"tablename":"purchase","sku":"com.mzo.slots.cp001"})"), {}, false);
  // Checked with no pumping in between, so the observer has to be told of the request before send
  // returns.
  ASSERT_EQ(seen_.size(), 1u);
  Json::Value body = json(seen_[0].body);
  EXPECT_EQ(body["platform"].asInt(), kAPP_STORE);
  EXPECT_EQ(body["ACL"].getMemberNames(), std::vector<std::string>{userid});
  // Requests run in order, so the log row exists when this query runs; only its owner sees it.
  auto rows = call("pf_top", json(R"({"tablename":"purchase","orderby":"createdAt","limit":5})"));
  ASSERT_TRUE(rows.has_value());
  // Exactly one row, although other runs may have logged purchases too: this player is new, and
  // rows of other owners are not visible to this session.
  ASSERT_EQ((*rows)["objects"].size(), 1u);
  EXPECT_EQ((*rows)["objects"][0]["sku"].asString(), "com.mzo.slots.cp001");
  EXPECT_EQ((*rows)["objects"][0]["userid"].asString(), userid);
}

TEST_F(LiveBackend, RoadUsersAreOtherPlayersWithASocialIdAndOnlyFourMembers) {
  std::string cmd = seedCommand(6);
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  newGuest();
  std::string me = store().getString(keys::userid, "");
  auto reply = call("pf_func", json(R"({"method":"test","parms":{"ltid":70}})"));
  ASSERT_TRUE(reply.has_value());
  ASSERT_EQ((*reply)["status"].asInt(), 0);
  const Json::Value& players = (*reply)["result"];
  ASSERT_TRUE(players.isArray());
  ASSERT_GE(players.size(), 6u);
  EXPECT_LE(players.size(), 71u);
  for (const auto& p : players) {
    std::vector<std::string> members = p.getMemberNames();
    EXPECT_EQ(members, (std::vector<std::string>{"fbid", "lcname", "ltid", "userid"}));
    EXPECT_FALSE(p["fbid"].asString().empty());
    EXPECT_NE(p["userid"].asString(), me);
  }
  auto few = call("pf_func", json(R"({"method":"test","parms":{"ltid":1}})"));
  ASSERT_TRUE(few.has_value());
  EXPECT_LE((*few)["result"].size(), 2u);
  auto unknown = call("pf_func", json(R"({"method":"noSuchFunction","parms":{}})"));
  ASSERT_TRUE(unknown.has_value());
  EXPECT_EQ((*unknown)["status"].asInt(), 1);
}

TEST_F(LiveBackend, TopAndRankOverSeededPublicScores) {
  std::string cmd = seedCommand(6);
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  newGuest();
  auto top = call("pf_top", json(R"({"tablename":"Score","orderby":"chips","limit":3})"));
  ASSERT_TRUE(top.has_value());
  EXPECT_EQ((*top)["tablename"].asString(), "Score");
  const Json::Value& rows = (*top)["objects"];
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_GT(rows[0]["chips"].asInt64(), rows[1]["chips"].asInt64());
  EXPECT_GT(rows[1]["chips"].asInt64(), rows[2]["chips"].asInt64());
  for (int i : {0, 2}) {
    Json::Value params = json(R"({"tablename":"Score","orderby":"chips"})");
    params["chips"] = std::to_string(rows[i]["chips"].asInt64());  // as the ledger sends it: text
    auto rank = call("pf_rank", params);
    ASSERT_TRUE(rank.has_value());
    EXPECT_EQ((*rank)["rank"].asInt64(), i + 1);
  }
}

TEST_F(LiveBackend, ARejectedSessionAnswersCode209AndIsForgotten) {
  // Has the form of a session token but was not issued by the server, so the request gets as far
  // as the session check and is refused there.
  store().setString(keys::sessionToken, "r:0123456789abcdef0123456789abcdef");
  auto reply = call("pf_islogin", Json::Value());
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ((*reply)["status"].asInt(), 1);
  // 209 is Parse's code for an invalid session token.
  EXPECT_EQ((*reply)["code"].asInt(), 209);
  EXPECT_EQ(store().getString(keys::sessionToken, "x"), "");
  newGuest();  // the login itself carries no stale session
}

// Row ids are stored under the table name, not per player. If the first player's id stayed after
// the second login, the next save would be a PUT to a row the new player may not write. The id
// must therefore be gone right after the login, and the next save must create a row of its own.
TEST_F(LiveBackend, SigningInAsAnotherAccountForgetsThePreviousRowIds) {
  newGuest();
  ASSERT_EQ((*call("pf_save", json(R"({"tablename":"GameData","chips":"5"})")))["status"].asInt(), 0);
  std::string firstRow = store().getString("GameData", "");
  ASSERT_FALSE(firstRow.empty());
  LogCapture log;
  newGuest();
  EXPECT_EQ(store().getString("GameData", ""), "");
  auto saved = call("pf_save", json(R"({"tablename":"GameData","chips":"7"})"));
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ((*saved)["status"].asInt(), 0);
  EXPECT_NE(store().getString("GameData", ""), firstRow);
  auto row = call("pf_read", json(R"({"tablename":"GameData"})"));
  ASSERT_TRUE(row.has_value());
  // The value 7, not the first player's 5, together with the userid shows that the row belongs to
  // the second player.
  EXPECT_EQ((*row)["chips"].asString(), "7");
  EXPECT_EQ((*row)["userid"].asString(), store().getString(keys::userid, ""));
}

}  // namespace
}  // namespace mzo::testing

namespace mzo::testing {
namespace {

// The local server's "facebook" provider takes the sandbox token the backend generated, and
// nothing else.
TEST_F(LiveBackend, TheSocialLoginTakesTheSandboxTokenOnly) {
  std::ifstream in(DesktopHost::backendDir() + "/social_token");
  std::string token;
  in >> token;
  ASSERT_FALSE(token.empty()) << "the backend has made no social token (scripts/backend start)";
  struct Case {
    const char* what;
    std::string id, token;
    bool accepted;
  };
  const Case cases[] = {
      {"the sandbox account", "100000", token, true},
      {"another token", "100000", token.substr(1) + "0", false},
      {"no token", "100000", "", false},
      {"no account", "", token, false},
      {"an id that is no account number", "100000/../1", token, false},
  };
  for (const auto& c : cases) {
    nsparse::requestConf conf;
    conf.url = kPARSE_SERVER + "/users";
    conf.method = 1;
    conf.withoutSession = true;
    conf.body["authData"]["facebook"]["id"] = c.id;
    conf.body["authData"]["facebook"]["access_token"] = c.token;
    auto reply = std::make_shared<std::optional<std::pair<bool, Json::Value>>>();
    conf.callback = [reply](bool ok, const Json::Value& body) { *reply = std::make_pair(ok, body); };
    nsparse::util::send(conf);
    ASSERT_TRUE(pumpUntil([&] { return reply->has_value(); })) << c.what;
    const auto& [ok, body] = **reply;
    EXPECT_EQ(ok, c.accepted) << c.what << ": " << body.toStyledString();
    EXPECT_EQ(body["sessionToken"].isString(), c.accepted) << c.what;
    if (!c.accepted) {
      EXPECT_EQ(body["code"].asInt(), 101) << c.what;
    }
  }
}

}  // namespace
}  // namespace mzo::testing

namespace mzo::testing {
namespace {

// The social login through the real desktop host: the account and "fblinked" are kept only once
// the server accepts the login; a caller that pays for it writes "fblinked" itself.
TEST_F(LiveBackend, TheSocialLoginKeepsTheAccountOnlyWhenTheServerAcceptsIt) {
  DesktopHost::Options options;
  options.writableDir = dir_.str() + "/";
  auto host = DesktopHost::install(options);
  // fbidBefore and fblinkedBefore are written before the login; fblinked is the value expected
  // after it.
  struct Case {
    const char* mode;
    bool linkedByCaller;
    bool accepted;
    const char* fbidBefore;
    int fblinkedBefore, fblinked;
  };
  // A cancelled login must leave the earlier state alone, both for a linked account (42 and 1) and
  // for none. An accepted one stores the account id, but sets "fblinked" to 1 only if
  // linkedByCaller is absent; with it the value stays 0 for the caller to write.
  for (const Case c : {Case{"cancelled", false, false, "42", 1, 1}, Case{"cancelled", false, false, "", 0, 0},
                       Case{"account", true, true, "", 0, 0}, Case{"account", false, true, "", 0, 1}}) {
    store().setString(keys::fbid, c.fbidBefore);
    store().setInt(keys::fblinked, c.fblinkedBefore);
    // Starts without a session, so a token found after the reply can only come from this login.
    store().setString(keys::sessionToken, "");
    store().flush();
    ASSERT_TRUE(host->setSocialMode("fbConnect4LC", c.mode));
    Json::Value params = json(R"({"type":2})");
    if (c.linkedByCaller) params["linkedByCaller"] = true;
    auto reply = call("pf_login", params);
    ASSERT_TRUE(reply.has_value()) << c.mode;
    EXPECT_EQ((*reply)["status"].asInt(), c.accepted ? 0 : 1) << c.mode;
    EXPECT_EQ(store().getString(keys::fbid, ""), c.accepted ? "100000" : c.fbidBefore) << c.mode;
    EXPECT_EQ(store().getInt(keys::fblinked, 0), c.fblinked) << c.mode << " " << c.linkedByCaller;
    EXPECT_EQ(store().getString(keys::sessionToken, "").empty(), !c.accepted) << c.mode;
  }
  // The host channel belongs to the whole process, so it is cleared here; otherwise later tests
  // would still send to this stopped host.
  host->stop();
  Dispather::setHostChannel(nullptr);
}

}  // namespace
}  // namespace mzo::testing

#include "data/data_center.h"
#include "data/user_default_sql.h"

namespace mzo::testing {
namespace {

// A purchase the server knows: credited once its log row is accepted, never again for a
// replay, whichever account replays it, and not for a record the store did not sign.
class LivePurchase : public LiveBackend {
 protected:
  void SetUp() override {
    LiveBackend::SetUp();
    UserDefaultSQL::useStore(&store());
    dc_ = DataCenter::sharedCenter();
  }
  void TearDown() override {
    dc_->resetLoaded();
    UserDefaultSQL::useStore(nullptr);
    LiveBackend::TearDown();
  }
  // A player on this device whose balances are loaded.
  void signIn() {
    newGuest();
    dc_->resetLoaded();
    dc_->_read();
  }
  Json::Value signedOrder(const std::string& sku) {
    Json::Value params(Json::objectValue);
    params["method"] = "sandboxPurchase";
    params["parms"]["sku"] = sku;
    auto reply = call("pf_func", params);
    EXPECT_TRUE(reply.has_value() && (*reply)["status"].asInt() == 0)
        << "the backend signs no sandbox order (scripts/backend start copies its key)";
    return reply ? (*reply)["result"] : Json::Value();
  }
  void deliver(const Json::Value& order) {
    dc_->purchaseSuccess(order["sku"].asString(), order["orderId"].asString(), order["record"].asString(),
                         order["signature"].asString());
  }
  // Waits for the backend's answer to the order, as the ledger reports it.
  bool answered(LogCapture& log, const std::string& line, size_t times = 1) {
    return pumpUntil([&] {
      auto lines = log.lines();
      return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
               return l.find(line) != std::string::npos;
             })) >= times;
    });
  }
  DataCenter* dc_ = nullptr;
};

TEST_F(LivePurchase, AnOrderIsCreditedOnceAcrossAccountsSharingAStoreJournal) {
  LogCapture log;
  signIn();
  const std::string sku = kAPP_PACKAGE + ".cp001";
  Json::Value order = signedOrder(sku);
  ASSERT_TRUE(order.isObject());
  const int64_t before = dc_->chips;
  deliver(order);
  EXPECT_TRUE(store().getString("purchase_pending", "").find(order["orderId"].asString()) != std::string::npos);
  ASSERT_TRUE(pumpUntil([&] { return dc_->chips == before + 33000; })) << dc_->chips - before;
  EXPECT_EQ(store().getString("purchase_pending", ""), "");
  // The store delivers it again after the local list was cleared: the server holds it.
  store().setString("purchase_orders", "");
  deliver(order);
  ASSERT_TRUE(answered(log, "refused order " + order["orderId"].asString()));
  EXPECT_EQ(dc_->chips, before + 33000);
  // Another account on a copy of the journal.
  signIn();
  const int64_t other = dc_->chips;
  store().setString("purchase_orders", "");
  deliver(order);
  ASSERT_TRUE(answered(log, "refused order " + order["orderId"].asString(), 2));
  EXPECT_EQ(dc_->chips, other);
  // A record the store did not sign: a bigger pack under a fresh order id.
  Json::Value forged = signedOrder(sku);
  forged["sku"] = kAPP_PACKAGE + ".cp006";
  forged["record"] = json(forged["record"].asString()).toStyledString();
  deliver(forged);
  ASSERT_TRUE(answered(log, "refused order " + forged["orderId"].asString()));
  EXPECT_EQ(dc_->chips, other);
}

TEST_F(LivePurchase, AnOrderMadeWhileTheBackendIsDownIsCreditedOnceItIsBack) {
  LogCapture log;
  signIn();
  const std::string live = kPARSE_SERVER;
  Json::Value order = signedOrder(kAPP_PACKAGE + ".bt002");
  const int64_t gems = dc_->gems;
  kPARSE_SERVER = "http://127.0.0.1:9/parse";  // nothing listens there
  deliver(order);
  ASSERT_TRUE(answered(log, "has no answer from the backend"));
  EXPECT_EQ(dc_->gems, gems);
  // A relaunch: a new client, the backend back, the balances loaded again.
  kPARSE_SERVER = live;
  install(5000, 15000);
  dc_->resetLoaded();
  dc_->_read();
  ASSERT_TRUE(pumpUntil([&] { return dc_->gems == gems + 55; })) << dc_->gems - gems;
  EXPECT_EQ(store().getString("purchase_pending", ""), "");
  // The server takes an order but its answer is lost (the scene changed): the next launch finds
  // the row its own and credits it once.
  Json::Value lost = signedOrder(kAPP_PACKAGE + ".bt001");
  deliver(lost);
  nsparse::Parse::clear();
  ASSERT_TRUE(pumpUntil([&] {
    auto rows = call("pf_top", json(R"({"tablename":"purchase","orderby":"createdAt","limit":5})"));
    return rows && (*rows)["objects"].size() == 2u;
  }));
  EXPECT_EQ(dc_->gems, gems + 55);
  install(5000, 15000);
  dc_->resetLoaded();
  dc_->_read();
  ASSERT_TRUE(pumpUntil([&] { return dc_->gems == gems + 75; })) << dc_->gems - gems;
  EXPECT_EQ(store().getString("purchase_pending", ""), "");
}

}  // namespace
}  // namespace mzo::testing
