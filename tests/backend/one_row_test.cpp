// build/bin/mzo against the local Parse Server through a loopback proxy that spoils the start-up
// read of the player's game data (a 503, or a reply cut mid-body) while the server stays up: a
// purchase made after it is in the next launch, and the player keeps one row in the cloud.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <json/value.h>

#include "backend/backend_fixture.h"
#include "config/build_settings.h"
#include "config/globals.h"
#include "platform/storage/settings_store.h"
#include "services/dispather.h"
#include "support/game_process.h"
#include "support/temp_dir.h"

namespace mzo::testing {
namespace {

std::string appId() {
  std::ifstream in(sourceDir() + "/assets/plugins.json");
  std::stringstream text;
  text << in.rdbuf();
  return Dispather::parse(text.str())["parse"]["pid"].asString();
}

// "http://host:port/path" → scheme+authority and path.
std::pair<std::string, std::string> splitUrl(const std::string& url) {
  size_t slash = url.find('/', url.find("://") + 3);
  if (slash == std::string::npos) return {url, ""};
  return {url.substr(0, slash), url.substr(slash)};
}

enum class Spoil { None, Status503, CutBody };

// Forwards everything to the backend; spoils the next query of the GameData class when asked.
class BackendProxy {
 public:
  BackendProxy() : upstream_(splitUrl(backendUrl()).first) {
    upstream_.set_read_timeout(20);
    auto forward = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
    server_.Get(".*", forward);
    server_.Post(".*", forward);
    server_.Put(".*", forward);
    server_.Delete(".*", forward);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~BackendProxy() {
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + splitUrl(backendUrl()).second; }
  void spoilNextGameDataQuery(Spoil how) { spoil_ = how; }
  int spoiled() const { return spoiled_; }

 private:
  void handle(const httplib::Request& req, httplib::Response& res) {
    const bool query = req.method == "GET" && req.path.find("/classes/GameData") != std::string::npos &&
                       req.path.find("/classes/GameData/") == std::string::npos;
    if (query && spoil_ != Spoil::None) {
      const Spoil how = spoil_.exchange(Spoil::None);
      ++spoiled_;
      if (how == Spoil::Status503) {
        res.status = 503;
        res.set_content(R"({"error":"unavailable"})", "application/json");
      } else {
        res.set_content_provider(4000, "application/json", [](size_t offset, size_t, httplib::DataSink& sink) {
          if (offset > 0) return false;  // the connection drops after the first part
          const std::string part = R"({"results":[)";
          sink.write(part.data(), part.size());
          return true;
        });
      }
      return;
    }
    httplib::Headers headers;
    for (const auto& [name, value] : req.headers)
      if (name.rfind("X-Parse-", 0) == 0 || name == "Content-Type") headers.emplace(name, value);
    std::lock_guard lock(mutex_);
    httplib::Result r = req.method == "GET"      ? upstream_.Get(req.target, headers)
                        : req.method == "POST"   ? upstream_.Post(req.target, headers, req.body, "application/json")
                        : req.method == "PUT"    ? upstream_.Put(req.target, headers, req.body, "application/json")
                                                 : upstream_.Delete(req.target, headers);
    if (!r) {
      res.status = 502;
      return;
    }
    res.status = r->status;
    res.set_content(r->body, "application/json");
  }

  httplib::Server server_;
  httplib::Client upstream_;
  std::mutex mutex_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<Spoil> spoil_{Spoil::None};
  std::atomic<int> spoiled_{0};
};

// The player's GameData rows, read straight from the server with the player's session.
Json::Value cloudRows(const std::string& userid, const std::string& session) {
  auto [origin, path] = splitUrl(backendUrl());
  httplib::Client client(origin);
  httplib::Headers headers = {{"X-Parse-Application-Id", appId()}, {"X-Parse-Session-Token", session}};
  httplib::Params params = {{"where", R"({"userid":")" + userid + R"("})"}};
  auto r = client.Get(path + "/classes/GameData", params, headers);
  if (!r || r->status != 200) return Json::Value();
  return Dispather::parse(r->body)["results"];
}

class OneRow : public ::testing::TestWithParam<Spoil> {
 protected:
  void SetUp() override {
    httplib::Client health(splitUrl(backendUrl()).first);
    auto r = health.Get(splitUrl(backendUrl()).second + "/health");
    ASSERT_TRUE(r && r->status == 200) << "no Parse Server at " << backendUrl() << " (scripts/backend start)";
  }
  std::unique_ptr<GameProcess> launch() {
    ++launches_;
    GameProcess::Options options;
    options.env = {{"MZO_AUDIT", home_.file("audit." + std::to_string(launches_))}};
    options.stderrPath = home_.file("log." + std::to_string(launches_));
    return std::make_unique<GameProcess>(home_.str(), std::vector<std::string>{"--backend", proxy_.url()}, options);
  }
  // Start-up to the lobby, signing in as a guest on the first launch.
  void toLobby(GameProcess& game, bool firstLaunch) {
    if (firstLaunch) {
      ASSERT_TRUE(game.send(R"({"cmd":"wait","visible":"btn_loginguest","seconds":20})")["ok"].asBool());
      ASSERT_TRUE(game.send(R"({"cmd":"press","name":"btn_loginguest"})")["ok"].asBool());
    }
    Json::Value lobby = game.send(R"({"cmd":"wait","scene":"lobby","seconds":30})");
    ASSERT_TRUE(lobby["ok"].asBool()) << lobby.toStyledString();
  }
  // Advances until the backend confirmed the latest save (the unsynced mark cleared).
  bool confirmed(GameProcess& game) {
    for (int round = 0; round < 400; ++round) {
      if (game.settings()["unsynced_userid"].empty()) return true;
      game.send(R"({"cmd":"advance","seconds":0.05})");
    }
    return false;
  }

  TempDir home_;
  BackendProxy proxy_;
  int launches_ = 0;
};

TEST_P(OneRow, APurchaseAfterASpoiledStartUpReadIsInTheNextLaunchAndThePlayerHasOneRow) {
  std::map<std::string, std::string> account;
  {
    auto first = launch();
    toLobby(*first, true);
    ASSERT_TRUE(confirmed(*first));
    account = first->settings();
    first->send(R"({"cmd":"quit"})");
  }
  ASSERT_FALSE(account["userid"].empty());
  ASSERT_EQ(cloudRows(account["userid"], account["sessionToken"]).size(), 1u);

  proxy_.spoilNextGameDataQuery(GetParam());
  const std::string sku = kAPP_PACKAGE + ".cp006";
  int64_t chips = 0;
  {
    // The first launch stored the row's id, so a spoiled query would never be reached: forget
    // it, as on a device whose settings were written by a version that kept it in memory only.
    engine::SettingsStore settings(home_.file("settings.sqlite"));
    EXPECT_FALSE(settings.getString("GameData", "").empty()) << "the row's id is kept across launches";
    settings.setString("GameData", "");
    ASSERT_TRUE(settings.flush());
  }
  {
    auto third = launch();
    toLobby(*third, false);
    Json::Value bought =
        third->send(R"({"cmd":"host","name":"buy","params":{"sku":")" + sku + R"(","orderId":"ONE-ROW-1"}})");
    ASSERT_TRUE(bought["ok"].asBool()) << bought.toStyledString();
    third->send(R"({"cmd":"advance","seconds":0.2})");
    chips = third->send(R"({"cmd":"ledger"})")["chips"].asInt64();
    EXPECT_EQ(chips, 20000 + 4000000);
    EXPECT_TRUE(confirmed(*third)) << "the purchase's save reached the player's row";
    third->send(R"({"cmd":"quit"})");
  }
  EXPECT_EQ(proxy_.spoiled(), 1) << "the start-up read met the spoiled reply";
  {
    auto fourth = launch();
    toLobby(*fourth, false);
    EXPECT_EQ(fourth->send(R"({"cmd":"ledger"})")["chips"].asInt64(), chips) << "the purchase is there";
    fourth->send(R"({"cmd":"quit"})");
  }
  Json::Value rows = cloudRows(account["userid"], account["sessionToken"]);
  ASSERT_EQ(rows.size(), 1u) << rows.toStyledString();
  EXPECT_EQ(std::strtoll(rows[0]["chips"].asString().c_str(), nullptr, 10), chips);
}

INSTANTIATE_TEST_SUITE_P(StartUpRead, OneRow, ::testing::Values(Spoil::Status503, Spoil::CutBody),
                         [](const ::testing::TestParamInfo<Spoil>& spoil) {
                           return spoil.param == Spoil::Status503 ? std::string("Answers503") : std::string("IsCut");
                         });

}  // namespace
}  // namespace mzo::testing
