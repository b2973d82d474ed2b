// What the real local server refuses, asked as an attacker who holds the client: the
// application id, its own account and the other players' public ids, nothing more.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include <httplib.h>
#include <json/value.h>
#include <json/writer.h>

#include "backend/backend_fixture.h"
#include "desktop/host/desktop_host.h"

namespace mzo::testing {
namespace {

std::string unique(const std::string& prefix) {
  std::random_device rd;
  return prefix + std::to_string(rd()) + "-" + std::to_string(rd());
}

struct Reply {
  int status = 0;
  Json::Value body;
  int code() const { return body.isObject() && body["code"].isInt() ? body["code"].asInt() : 0; }
  std::string error() const { return body.isObject() && body["error"].isString() ? body["error"].asString() : ""; }
};

// Plain REST calls, the way a hand-made client makes them.
class Rest {
 public:
  Rest() {
    std::string url = backendUrl();
    auto slash = url.find('/', url.find("//") + 2);
    origin_ = url.substr(0, slash);
    prefix_ = url.substr(slash);
    std::ifstream in(sourceDir() + "/assets/plugins.json");
    Json::Value plugins;
    in >> plugins;
    appId_ = plugins["parse"]["pid"].asString();
  }
  Reply call(const std::string& method, const std::string& path, const std::string& body = "",
             const std::string& session = "") {
    httplib::Client client(origin_);
    client.set_read_timeout(30, 0);
    httplib::Headers headers{{"X-Parse-Application-Id", appId_}};
    if (!session.empty()) headers.emplace("X-Parse-Session-Token", session);
    const std::string p = prefix_ + path;
    httplib::Result r = method == "GET"    ? client.Get(p, headers)
                        : method == "POST" ? client.Post(p, headers, body, "application/json")
                        : method == "PUT"  ? client.Put(p, headers, body, "application/json")
                                           : client.Delete(p, headers);
    Reply out;
    if (!r) return out;
    out.status = r->status;
    out.body = json(r->body.empty() ? "null" : r->body);
    return out;
  }
  Reply send(const std::string& method, const std::string& path, const Json::Value& body,
             const std::string& session = "") {
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    return call(method, path, Json::writeString(w, body), session);
  }

  struct Player {
    std::string id, session;
  };
  Player signUp(Json::Value extra = Json::Value(Json::objectValue)) {
    extra["authData"]["anonymous"]["id"] = unique("attack-");
    Reply r = send("POST", "/users", extra);
    EXPECT_EQ(r.status, 201) << r.body.toStyledString();
    return {r.body["objectId"].asString(), r.body["sessionToken"].asString()};
  }

 private:
  std::string origin_, prefix_, appId_;
};

class Trust : public ::testing::Test {
 protected:
  void SetUp() override {
    Reply health = rest_.call("GET", "/health");
    ASSERT_EQ(health.status, 200) << "no Parse Server at " << backendUrl() << " (scripts/backend start)";
  }
  Rest rest_;
};

Json::Value gameData(const std::string& userid) {
  Json::Value row(Json::objectValue);
  row["userid"] = userid;
  row["chips"] = "20000";
  row["gems"] = "10";
  return row;
}

TEST_F(Trust, EveryAttackIsRefusedWithItsReason) {
  const auto victim = rest_.signUp();
  const auto attacker = rest_.signUp();
  const std::string& vid = victim.id;
  auto with = [](Json::Value row, const std::string& name, const Json::Value& value) {
    row[name] = value;
    return row;
  };
  Json::Value publicAcl(Json::objectValue);
  publicAcl["*"]["read"] = true;
  publicAcl["*"]["write"] = true;
  const std::string big(2 * 1024 * 1024, 'x');
  struct Case {
    const char* what;
    std::string method, path;
    Json::Value body;
    std::string session;
    int status;
    int code;
    const char* reason;  // a part of the server's error text
  };
  const Case cases[] = {
      {"a row planted for another player without a session", "POST", "/classes/GameData",
       with(gameData(vid), "ACL", publicAcl), "", 404, 101, "Permission denied"},
      {"a row planted for another player with a session", "POST", "/classes/GameData",
       with(gameData(vid), "ACL", publicAcl), attacker.session, 400, 119, "must be the signed-in player"},
      {"a purchase logged for another player", "POST", "/classes/purchase", with(gameData(vid), "chips", Json::Value()),
       attacker.session, 400, 119, "must be the signed-in player"},
      {"a new class", "POST", "/classes/Hack", json(R"({"x":1})"), attacker.session, 400, 119, "Permission denied"},
      {"a new column", "POST", "/classes/GameData", with(gameData(attacker.id), "coins2", "1"), attacker.session, 400,
       119, "\"coins2\" is no column of GameData"},
      {"a new column on the user", "PUT", "/users/" + attacker.id, json(R"({"isAdmin":1})"), attacker.session, 400, 119,
       "\"isAdmin\" is no column of _User"},
      {"a role", "POST", "/roles", json(R"({"name":"Administrator","ACL":{"*":{"read":true}}})"), attacker.session, 400,
       119, "Permission denied"},
      {"an installation", "POST", "/installations", json(R"({"deviceType":"android","installationId":"x1"})"), "", 400,
       119, "Permission denied"},
      {"a column of another type (\"last_task\" as a number)", "POST", "/classes/GameData",
       with(gameData(attacker.id), "last_task", 5), attacker.session, 400, 162, "\"last_task\" must be text"},
      {"an oversized row", "POST", "/classes/GameData", with(gameData(attacker.id), "lcname", big), attacker.session, 413,
       0, ""},
      {"an oversized text", "POST", "/classes/GameData", with(gameData(attacker.id), "lcname", std::string(257, 'n')),
       attacker.session, 400, 162, "at most 256 characters"},
      {"an oversized name on the user", "PUT", "/users/" + attacker.id,
       with(Json::Value(Json::objectValue), "lcname", std::string(300, 'n')), attacker.session, 400, 162,
       "at most 256 characters"},
      {"an anonymous query of the game data", "GET", "/classes/GameData?limit=1000", Json::Value(), "", 404, 101,
       "Permission denied"},
      {"an anonymous list of the players", "GET", "/users?limit=1000", Json::Value(), "", 400, 119, "Permission denied"},
      {"a negative balance", "POST", "/classes/GameData", with(gameData(attacker.id), "chips", "-5"), attacker.session,
       400, 162, "\"chips\" must be decimal text"},
      {"a balance past 2^63-1", "POST", "/classes/GameData", with(gameData(attacker.id), "gems", "9223372036854775808"),
       attacker.session, 400, 162, "\"gems\" must be decimal text"},
      {"a balance in exponent form", "POST", "/classes/GameData", with(gameData(attacker.id), "chips", "1e9"),
       attacker.session, 400, 162, "\"chips\" must be decimal text"},
      {"a balance as a number", "POST", "/classes/GameData", with(gameData(attacker.id), "chips", 5), attacker.session,
       400, 162, "\"chips\" must be text"},
      {"a garbage mission", "POST", "/classes/GameData", with(gameData(attacker.id), "last_task", "garbage"),
       attacker.session, 400, 162, "\"last_task\" must be a mission record"},
      {"a mission without its type", "POST", "/classes/GameData",
       with(gameData(attacker.id), "last_task", R"({"account":0,"extra":"","key":"t3"})"), attacker.session, 400, 162,
       "\"last_task\" must be a mission record"},
      {"a social id of 40 digits", "PUT", "/users/" + attacker.id,
       with(Json::Value(Json::objectValue), "fbid", std::string(40, '7')), attacker.session, 400, 162, "\"fbid\""},
      {"another player's row changed", "PUT", "/classes/GameData/nonexistent", with(gameData(attacker.id), "gems", "1"),
       attacker.session, 404, 101, "Object not found"},
      {"a row deleted by its player", "DELETE", "/classes/GameData/nonexistent", Json::Value(), attacker.session, 400,
       119, "Permission denied"},
  };
  for (const auto& c : cases) {
    Reply r = rest_.call(c.method, c.path, c.body.isNull() ? std::string() : [&] {
      Json::StreamWriterBuilder w;
      return Json::writeString(w, c.body);
    }(), c.session);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.toStyledString();
    if (c.code) {
      EXPECT_EQ(r.code(), c.code) << c.what << ": " << r.body.toStyledString();
      EXPECT_NE(r.error().find(c.reason), std::string::npos) << c.what << ": " << r.error();
    }
  }
  // Another player's user row, fetched by its id, is not found and shows none of its columns.
  Reply user = rest_.call("GET", "/users/" + vid, "", attacker.session);
  EXPECT_EQ(user.status, 404);
  for (const char* column : {"username", "authData", "lcname", "fbid", "userid", "ltid"})
    EXPECT_FALSE(user.body.isMember(column)) << column << ": " << user.body.toStyledString();
  // Nothing of it landed: the victim has no row, the attacker none either.
  Reply mine = rest_.call("GET", "/classes/GameData", "", victim.session);
  EXPECT_EQ(mine.body["results"].size(), 0u) << mine.body.toStyledString();
  Reply theirs = rest_.call("GET", "/classes/GameData", "", attacker.session);
  EXPECT_EQ(theirs.body["results"].size(), 0u) << theirs.body.toStyledString();
}

// A public ACL is not refused but replaced: the row is its player's alone.
TEST_F(Trust, APlayersRowIsItsOwnWhateverACLItAsksFor) {
  const auto player = rest_.signUp();
  Json::Value row = gameData(player.id);
  row["ACL"]["*"]["read"] = true;
  row["ACL"]["*"]["write"] = true;
  Reply made = rest_.send("POST", "/classes/GameData", row, player.session);
  ASSERT_EQ(made.status, 201) << made.body.toStyledString();
  EXPECT_EQ(made.body["ACL"].getMemberNames(), std::vector<std::string>{player.id});
  const std::string path = "/classes/GameData/" + made.body["objectId"].asString();
  EXPECT_EQ(rest_.call("GET", path).status, 404);
  const auto other = rest_.signUp();
  EXPECT_EQ(rest_.call("GET", path, "", other.session).status, 404);
  Reply moved = rest_.send("PUT", path, json(R"({"userid":"someoneElse"})"), player.session);
  EXPECT_EQ(moved.status, 400);
  EXPECT_EQ(moved.error(), "\"userid\" cannot change");
  // A second row for the same player is refused as a duplicate; the first keeps its data.
  Reply second = rest_.send("POST", "/classes/GameData", gameData(player.id), player.session);
  EXPECT_EQ(second.status, 400);
  EXPECT_EQ(second.code(), 137) << second.body.toStyledString();
  Reply all = rest_.call("GET", "/classes/GameData", "", player.session);
  ASSERT_EQ(all.body["results"].size(), 1u);
  EXPECT_EQ(all.body["results"][0]["chips"].asString(), "20000");
}

// A player shows under its own social id only: a foreign one is dropped, not refused, so the
// guest sign-up that sends the stored "fbid" still signs in.
TEST_F(Trust, AForeignSocialIdIsNotStored) {
  Json::Value signUp(Json::objectValue);
  signUp["fbid"] = "700001";
  signUp["lcname"] = "Guest";
  const auto guest = rest_.signUp(signUp);
  ASSERT_FALSE(guest.session.empty());
  Reply me = rest_.call("GET", "/users/me", "", guest.session);
  EXPECT_EQ(me.body["fbid"].asString(), "");
  EXPECT_EQ(me.body["lcname"].asString(), "Guest");
  Reply changed = rest_.send("PUT", "/users/" + guest.id, json(R"({"fbid":"700002","lcname":"Renamed"})"), guest.session);
  EXPECT_EQ(changed.status, 200) << changed.body.toStyledString();
  me = rest_.call("GET", "/users/me", "", guest.session);
  EXPECT_EQ(me.body["fbid"].asString(), "");
  EXPECT_EQ(me.body["lcname"].asString(), "Renamed");
}

// The sandbox token opens the sandbox id only, and neither the store nor the reply keeps it.
TEST_F(Trust, ASocialTokenOpensItsOwnIdOnlyAndIsNeitherKeptNorHandedBack) {
  std::ifstream in(DesktopHost::backendDir() + "/social_token");
  std::string token;
  in >> token;
  ASSERT_FALSE(token.empty()) << "the backend has made no social token (scripts/backend start)";
  auto login = [&](const std::string& id, const std::string& t) {
    Json::Value body(Json::objectValue);
    body["authData"]["facebook"]["id"] = id;
    body["authData"]["facebook"]["access_token"] = t;
    body["authData"]["facebook"]["expiration_date"] = "";
    return rest_.send("POST", "/users", body);
  };
  Reply other = login("100001", token);
  EXPECT_EQ(other.status, 404);
  EXPECT_EQ(other.code(), 101) << other.body.toStyledString();
  Reply own = login("100000", token);
  ASSERT_TRUE(own.status == 200 || own.status == 201) << own.body.toStyledString();
  const std::string reply = own.body.toStyledString();
  EXPECT_EQ(reply.find(token), std::string::npos) << reply;
  Reply me = rest_.call("GET", "/users/me", "", own.body["sessionToken"].asString());
  EXPECT_EQ(me.body["authData"]["facebook"].getMemberNames(), std::vector<std::string>{"id"});
  EXPECT_EQ(me.body.toStyledString().find(token), std::string::npos);
}

}  // namespace
}  // namespace mzo::testing

namespace mzo::testing {
namespace {

// The static host names itself in what it serves: a game sent to it fetches nothing elsewhere.
TEST(StaticHost, ServesTheShippedAddressesAsItsOwn) {
  const char* env = std::getenv("MZO_STATIC_URL");
  const std::string base = env && *env ? env : "http://127.0.0.1:8337/";
  auto slash = base.find('/', base.find("//") + 2);
  httplib::Client client(base.substr(0, slash));
  for (const char* file : {"prom_google.json", "mzo.hd.prj.man", "mzo.sd.prj.man", "com.mzo.slots"}) {
    auto r = client.Get(base.substr(slash) + file);
    ASSERT_TRUE(r) << file;
    ASSERT_EQ(r->status, 200) << file;
    Json::Value v = json(r->body);
    for (const auto& name : v.getMemberNames()) {
      if (!v[name].isString() || v[name].asString().rfind("http://", 0) != 0) continue;
      EXPECT_EQ(v[name].asString().rfind(base, 0), 0u) << file << " " << name << ": " << v[name].asString();
    }
  }
}

}  // namespace
}  // namespace mzo::testing
