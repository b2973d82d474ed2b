// The loading screens on the manual clock with a recording host and a backend that answers
// when told; the configuration and the asset manifests come from a loopback static host.
#include "app/app_fixture.h"

#include "data/data_center.h"
#include "platform/progress_timer.h"

namespace mzo::testing {
namespace {

// server_status 0 lets the login check go out, and the empty parse_server leaves the current
// address in place. The tests look up video_rewards and httpsrv in the store again.
const char* kOpenConfig = R"({"parse_server":"","server_status":0,"startad":50,"httpsrv":"h","video_rewards":900})";

// The success reply for both pf_islogin and pf_login: status 0 with the account nested under user.
// A test may add fields such as blocked before sending it.
Json::Value userReply(const std::string& userid) {
  Json::Value r(Json::objectValue);
  r["status"] = 0;
  r["user"]["objectId"] = userid;
  r["user"]["userid"] = userid;
  r["user"]["lcname"] = "Player";
  return r;
}

class LoadingCfgTest : public AppTest {};

// With the identifier stored beforehand, the configuration is the last thing the check waits for,
// so the count is 0 right after the start and reaches 1 only once frames have let the download
// finish.
TEST_F(LoadingCfgTest, ConfigurationAfterAStoredIdentifierSendsOneLoginCheckAfterIt) {
  store().setString(keys::uuid, "device-1");
  serveConfig(kOpenConfig);
  LoadingCFG* cfg = startLoadingCFG();
  ASSERT_TRUE(cfg);
  EXPECT_EQ(backend_->count("pf_islogin"), 0u);
  ASSERT_TRUE(framesUntil([&] { return backend_->count("pf_islogin") == 1; }));
  EXPECT_TRUE(store().getBool(keys::getConfigCallback, false));
  EXPECT_TRUE(store().getBool(keys::getUUIDCallback, false));
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_EQ(backend_->count("pf_islogin"), 1u);
  EXPECT_EQ(store().getInt(keys::videoRewards, 0), 900);
  EXPECT_EQ(store().getString(keys::httpsrv, ""), "h");
  EXPECT_TRUE(host_->names().empty() || std::find(host_->names().begin(), host_->names().end(), "getUUID") == host_->names().end());
}

// The reverse order: the finished configuration alone must not send the check, and the host must
// have been asked with getUUID. Its answer supplies the missing half.
TEST_F(LoadingCfgTest, AnIdentifierFromTheHostAfterTheConfigurationSendsTheCheckOnce) {
  serveConfig(kOpenConfig);
  LoadingCFG* cfg = startLoadingCFG();
  ASSERT_TRUE(framesUntil([&] { return store().getBool(keys::getConfigCallback, false); }));
  EXPECT_EQ(backend_->count("pf_islogin"), 0u);
  auto names = host_->names();
  ASSERT_NE(std::find(names.begin(), names.end(), "getUUID"), names.end());
  Dispather::receive("getUUID", json(R"({"uuid":"from-host"})"));
  ASSERT_TRUE(framesUntil([&] { return backend_->count("pf_islogin") == 1; }));
  EXPECT_EQ(store().getString(keys::uuid, ""), "from-host");
  cfg->isLogin();
  EXPECT_EQ(backend_->count("pf_islogin"), 1u);
}

// The identifier is stored, so only server_status 1 can hold the login back. The asset track does
// not depend on it and still reaches its own callback flag.
TEST_F(LoadingCfgTest, AClosedServiceShowsItsMessageAndNeverLogsInWhileAssetsGoOn) {
  store().setString(keys::uuid, "device-1");
  serveConfig(R"({"server_status":1,"server_msg":"Back at noon"})");
  startLoadingCFG();
  ASSERT_TRUE(framesUntil([&] { return messageBoxes("Back at noon") == 1; }));
  ASSERT_TRUE(framesUntil([&] { return store().getBool(keys::getAssetsCallback, false); }));
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_EQ(backend_->count("pf_islogin"), 0u);
  EXPECT_EQ(backend_->count("pf_func"), 0u);
  // The default is true here, so a false result proves that the flag was written as false and not
  // just left unset.
  EXPECT_FALSE(store().getBool(keys::getConfigCallback, true));
  EXPECT_EQ(engine::Device::recordedMessageBoxes().back().title, "Mzo Slots");
}

// An empty value, one with a user name and password, and one with a file scheme leave the address
// as it was. A plain https address is taken over with its trailing slash removed.
TEST_F(LoadingCfgTest, ParseServerFromTheConfigurationOnlyAsAPlainAddress) {
  struct Case {
    const char* value;
    const char* expected;
  };
  for (const Case& c : {Case{"", "http://127.0.0.1:1/parse"}, Case{"https://api.example.com/parse/", "https://api.example.com/parse"},
                        Case{"https://u:p@evil.example/parse", "http://127.0.0.1:1/parse"},
                        Case{"file:///etc/passwd", "http://127.0.0.1:1/parse"}}) {
    // kPARSE_SERVER is a global, so it is put back before each row; otherwise the address taken
    // over in the second row would still stand in the third.
    kPARSE_SERVER = "http://127.0.0.1:1/parse";
    LoadingCFG* cfg = LoadingCFG::create();
    Json::Value config(Json::objectValue);
    config["parse_server"] = c.value;
    std::string text = config.toStyledString();
    cfg->getConfigCallback(true, std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(kPARSE_SERVER, c.expected) << c.value;
  }
}

// A failed download still lets the login check go out and keeps the saved rate of 7. The road-user
// request pf_func, which a good open configuration brings, is not sent.
TEST_F(LoadingCfgTest, AFailedConfigurationDownloadKeepsTheSavedValuesAndGoesOn) {
  store().setString(keys::uuid, "device-1");
  store().setInt(keys::startad, 7);
  startLoadingCFG();  // nothing served: the download fails
  ASSERT_TRUE(framesUntil([&] { return backend_->count("pf_islogin") == 1; }));
  EXPECT_EQ(store().getInt(keys::startad, 0), 7);
  EXPECT_EQ(backend_->count("pf_func"), 0u);
}

// A configuration nested past the reader's 256 levels is a failed download: the flag is set,
// the login check goes on and the saved values stand.
TEST_F(LoadingCfgTest, AConfigurationNestedTooDeepIsAFailedDownload) {
  store().setString(keys::uuid, "device-1");
  store().setInt(keys::startad, 7);
  serveConfig(R"({"startad":50,"deep":)" + std::string(300, '[') + std::string(300, ']') + "}");
  startLoadingCFG();
  ASSERT_TRUE(framesUntil([&] { return backend_->count("pf_islogin") == 1; }));
  EXPECT_TRUE(store().getBool(keys::getConfigCallback, false));
  EXPECT_EQ(store().getInt(keys::startad, 0), 7);
  EXPECT_EQ(backend_->count("pf_func"), 0u);
  EXPECT_TRUE(log_.contains("the remote configuration is not a JSON object; the saved values stand"));
}

// From the login check to the hand-over, with the backend's replies given by the test.
class LoginFlow : public AppTest {
 protected:
  // Leaves the flow with one unanswered pf_islogin. It uses EXPECT because a failing ASSERT
  // returns without a value, which a function returning a pointer cannot do.
  LoadingCFG* reachLoginCheck() {
    store().setString(keys::uuid, "device-1");
    serveConfig(kOpenConfig);
    LoadingCFG* cfg = startLoadingCFG();
    EXPECT_TRUE(framesUntil([&] { return backend_->count("pf_islogin") == 1; }));
    return cfg;
  }
};

// Login progress moves to 33 after the login, 66 after the read and 100 after the save. Each reply
// triggers the next request, so the replies must be given in this order.
TEST_F(LoginFlow, ANewDeviceChoosesThenReadsSavesAndHandsOverOnceAfterTheLaterTrack) {
  LoadingCFG* cfg = reachLoginCheck();
  ASSERT_TRUE(cfg);
  backend_->reply("pf_islogin", json(R"({"status":1})"));
  EXPECT_TRUE(visible("btn_loginguest"));
  EXPECT_TRUE(visible("btn_loginfb"));
  EXPECT_FALSE(visible("bar"));
  EXPECT_FALSE(visible("loading_txt"));
  cfg->login(1);
  ASSERT_EQ(backend_->count("pf_login"), 1u);
  EXPECT_EQ(backend_->last("pf_login")->params["type"].asInt(), 1);
  EXPECT_FALSE(visible("btn_loginguest"));
  store().setString(keys::userid, "u1");
  backend_->reply("pf_login", userReply("u1"));
  EXPECT_EQ(cfg->loginProgress(), 33);
  EXPECT_EQ(store().getString(keys::lcname, ""), "Player");
  ASSERT_EQ(backend_->count("pf_read"), 1u);
  EXPECT_TRUE(visible("bar"));
  backend_->reply("pf_read", json(R"({"objectId":"g1","chips":"777","gems":"3","userid":"u1"})"));
  EXPECT_EQ(DataCenter::sharedCenter()->chips, 777);
  EXPECT_EQ(cfg->loginProgress(), 66);
  ASSERT_EQ(backend_->count("pf_save"), 1u);
  EXPECT_EQ(backend_->last("pf_save")->params["chips"].asString(), "777");
  // The assets finish here while pf_save is still open, which shows that the scene change waits
  // for both tracks and not for the faster one.
  ASSERT_TRUE(framesUntil([&] { return store().getBool(keys::getAssetsCallback, false); }));
  EXPECT_EQ(runningName(), "loading-cfg");  // the save has not answered yet
  backend_->reply("pf_save", json(R"({"status":0})"));
  EXPECT_EQ(cfg->loginProgress(), 100);
  EXPECT_EQ(backend_->count("pf_save"), 2u);  // the user record, with no callback
  EXPECT_EQ(backend_->last("pf_save")->params["tablename"].asString(), "user");
  frames(2);
  EXPECT_EQ(runningName(), "loading-lobby");
  EXPECT_EQ(store().getInt(keys::lobbyid, 0), 1);
  // The default of 9 differs from the expected 0, so the check passes only if a zero has really
  // been stored.
  EXPECT_EQ(store().getFloat(keys::plpx, 9), 0);
  // A second completion finds the hand-over done.
  frames(2);
  EXPECT_EQ(runningName(), "loading-lobby");
}

// The bar shows the mean of both tracks. With assets at 100 and the login at 66 after the read, it
// would stand at 50 + 33 = 83. The 20 frames let the animation reach its target.
TEST_F(LoginFlow, ProgressAnimatesToHalfAssetsPlusHalfLogin) {
  LoadingCFG* cfg = reachLoginCheck();
  backend_->reply("pf_islogin", userReply("u1"));
  ASSERT_EQ(cfg->loginProgress(), 33);
  auto* bar = dynamic_cast<engine::ProgressTimer*>(cfg->getChildByName("bar"));
  ASSERT_TRUE(bar);
  backend_->reply("pf_read", json(R"({"objectId":"g1","chips":"5","gems":"1"})"));
  frames(20);
  EXPECT_NEAR(bar->getPercentage(), cfg->assetProgress() * 0.5f + 66 * 0.5f, 0.01);
}

TEST_F(LoginFlow, ANoValidLoginWithAStoredUseridOpensTheNetworkDialogOnceAndItsActionQuits) {
  store().setString(keys::userid, "u1");
  LoadingCFG* cfg = reachLoginCheck();
  backend_->reply("pf_islogin", json(R"({"status":1})"));
  engine::Node* dialog = cfg->getChildByTag(Loading::kDialogTag);
  ASSERT_TRUE(dialog);
  // A second call must find the open dialog and add none. The children are counted by tag because
  // getChildByTag returns a single node and could not reveal a duplicate.
  cfg->showNetworkError();
  size_t dialogs = 0;
  for (auto* child : cfg->getChildren()) dialogs += child->getTag() == Loading::kDialogTag;
  EXPECT_EQ(dialogs, 1u);
  frames(60);
  // The back key does nothing under the dialog; its button ends the game with status 0.
  events()->dispatchKey(6, false);
  EXPECT_TRUE(exits_.empty());
  std::function<engine::Node*(engine::Node*)> find = [&](engine::Node* n) -> engine::Node* {
    if (n->getName() == "btn_ok.png") return n;
    for (auto* c : n->getChildren())
      if (auto* found = find(c)) return found;
    return nullptr;
  };
  engine::Node* ok = find(dialog);
  ASSERT_TRUE(ok);
  tap(ok->convertToWorldSpace({ok->getContentSize().width / 2, ok->getContentSize().height / 2}));
  ASSERT_EQ(exits_.size(), 1u);
  EXPECT_EQ(exits_[0], 0);
}

// The stored userid and status 1 match the dialog case; only code 209 differs, and it leads back
// to the login buttons.
TEST_F(LoginFlow, ARejectedSessionShowsTheLoginButtonsNotTheDialog) {
  store().setString(keys::userid, "u1");
  LoadingCFG* cfg = reachLoginCheck();
  backend_->reply("pf_islogin", json(R"({"status":1,"code":209})"));
  EXPECT_FALSE(cfg->getChildByTag(Loading::kDialogTag));
  EXPECT_TRUE(visible("btn_loginguest"));
}

TEST_F(LoginFlow, ABlockedAccountShowsTheLockMessageAndStops) {
  reachLoginCheck();
  Json::Value r = userReply("u1");
  r["user"]["blocked"] = 1;
  backend_->reply("pf_islogin", r);
  EXPECT_EQ(messageBoxes("Your account are locked!\nPlease contact us to unlock it"), 1u);
  EXPECT_EQ(backend_->count("pf_read"), 0u);
}

TEST_F(LoginFlow, AFailedLoginOpensTheNetworkDialog) {
  LoadingCFG* cfg = reachLoginCheck();
  backend_->reply("pf_islogin", json(R"({"status":1})"));
  cfg->login(1);
  backend_->reply("pf_login", json(R"({"status":1})"));
  EXPECT_TRUE(cfg->getChildByTag(Loading::kDialogTag));
}

// A null reply counts as a failed read, so the balances come from the store. A good read leads to
// two saves, the balances and then the user record; here the only save is the one for the user
// table.
TEST_F(LoginFlow, AFailedReadUsesLocalBalancesAndSavesNothingOverTheCloud) {
  store().setString(keys::chips, "4321");
  store().setString(keys::gems, "8");
  LoadingCFG* cfg = reachLoginCheck();
  backend_->reply("pf_islogin", userReply("u1"));
  backend_->reply("pf_read", Json::Value());
  EXPECT_EQ(DataCenter::sharedCenter()->chips, 4321);
  EXPECT_EQ(backend_->count("pf_save"), 1u);
  EXPECT_EQ(backend_->last("pf_save")->params["tablename"].asString(), "user");
  EXPECT_EQ(cfg->loginProgress(), 100);
}

// normalize turns a one-element array into a plain object: the user's fields are readable at the
// top level and status is 0. An empty array, a missing user key, and an element or user that is
// not an object are refused.
TEST_F(LoginFlow, ReplyArraysAreNormalisedAndAnEmptyOneFails) {
  Json::Value reply = json(R"([{"user":{"objectId":"a"}}])");
  ASSERT_TRUE(LoadingCFG::normalize(reply, "user"));
  EXPECT_EQ(reply["status"].asInt(), 0);
  EXPECT_EQ(reply["objectId"].asString(), "a");
  for (const char* bad : {"[]", R"([{"other":{}}])", R"([5])", R"([{"user":3}])"}) {
    Json::Value r = json(bad);
    EXPECT_FALSE(LoadingCFG::normalize(r, "user")) << bad;
  }
  Json::Value object = json(R"({"status":0})");
  EXPECT_TRUE(LoadingCFG::normalize(object, "user"));
  LoadingCFG* cfg = reachLoginCheck();
  backend_->reply("pf_islogin", json("[]"));
  EXPECT_TRUE(visible("btn_loginguest"));  // a failed check, no stored account
  cfg->login(1);
  backend_->reply("pf_login", json("[]"));
  EXPECT_TRUE(cfg->getChildByTag(Loading::kDialogTag));
}

TEST_F(LoginFlow, RoadUsersKeepAtMost63AfterRepeatsAreDropped) {
  reachLoginCheck();
  ASSERT_EQ(backend_->count("pf_func"), 1u);
  EXPECT_EQ(backend_->last("pf_func")->params["method"].asString(), "test");
  Json::Value reply = json(R"({"status":0})");
  reply["result"] = Json::Value(Json::arrayValue);
  // The ids run from u0 to u69 and then repeat u0 to u9, so 80 entries hold 70 distinct users, cut
  // to 63. Each fbid is different, so a repeat can be recognised only by its userid.
  for (int i = 0; i < 80; ++i) {
    Json::Value p(Json::objectValue);
    p["userid"] = std::string("u").append(std::to_string(i % 70));
    p["fbid"] = std::to_string(1000 + i);
    reply["result"].append(p);
  }
  backend_->reply("pf_func", reply);
  Json::Value stored = json(store().getString(keys::fbRoaders, ""));
  ASSERT_TRUE(stored.isArray());
  EXPECT_EQ(stored.size(), 63u);
  std::set<std::string> ids;
  for (const auto& p : stored) ids.insert(p["userid"].asString());
  EXPECT_EQ(ids.size(), 63u);
}

// Both requests are still open when the scene is replaced. The login reply must not continue the
// flow, as the absent pf_read shows, while the road-user reply still reaches the store.
TEST_F(LoginFlow, AReplyAfterTheScreenLeftNeverReachesItButRoadUsersStillLand) {
  reachLoginCheck();
  director()->replaceScene(engine::Scene::create());
  frames(3);  // the loading screen is gone
  backend_->reply("pf_islogin", userReply("u1"));
  EXPECT_EQ(backend_->count("pf_read"), 0u);
  backend_->reply("pf_func", json(R"({"status":0,"result":[{"userid":"x","fbid":"1"}]})"));
  EXPECT_EQ(json(store().getString(keys::fbRoaders, "")).size(), 1u);
}

struct AdvertCase {
  const char* name;
  int startad;
  int reboots;
  bool prepared;
};

class StartupAdvert : public LoginFlow, public ::testing::WithParamInterface<AdvertCase> {};

TEST_P(StartupAdvert, IsPreparedOnlyWithinTheRateAndNotOnTheFirstLaunch) {
  const AdvertCase& c = GetParam();
  LoadingCFG* cfg = reachLoginCheck();
  store().setInt(keys::startad, c.startad);  // after the configuration saved its own rate
  Util::reboots = c.reboots;
  // Both tracks are marked finished by hand, so onComplete can get to the advert decision without
  // asset downloads or further replies.
  store().setBool(keys::getAssetsCallback, true);
  store().setBool(keys::saveGameDataCallback, true);
  cfg->onComplete(0);
  EXPECT_EQ(adverts_.size(), c.prepared ? 1u : 0u);
  if (c.prepared) {
    EXPECT_EQ(adverts_[0], "Startup");
  }
}

// Rates 0 and 100 are used so that chance does not decide the result. FirstLaunch has rate 100, so
// only its reboots of 1 can hold the advert back.
INSTANTIATE_TEST_SUITE_P(Cases, StartupAdvert,
                         ::testing::Values(AdvertCase{"RateZero", 0, 2, false}, AdvertCase{"FirstLaunch", 100, 1, false},
                                           AdvertCase{"Always", 100, 2, true}),
                         [](const ::testing::TestParamInfo<AdvertCase>& p) { return std::string(p.param.name); });

TEST_F(LoadingCfgTest, TheBackKeyEndsTheGameUnlessADialogIsOpen) {
  LoadingCFG* cfg = startLoadingCFG();
  auto* blocker = engine::Node::create();
  // A bare node with the dialog tag is enough to block the key, since the tag is what marks a
  // dialog as open, not the node's type.
  cfg->addChild(blocker, 11, Loading::kDialogTag);
  events()->dispatchKey(6, false);
  EXPECT_TRUE(exits_.empty());
  blocker->removeFromParent();
  events()->dispatchKey(5, false);
  EXPECT_TRUE(exits_.empty());
  events()->dispatchKey(6, false);
  ASSERT_EQ(exits_.size(), 1u);
  EXPECT_EQ(exits_[0], 0);
}

TEST_F(LoadingCfgTest, TheTitleShowsOnlyWithoutSpareHeight) {
  LoadingCFG* cfg = startLoadingCFG();
  engine::Node* title = cfg->getChildByName("loading_title");
  ASSERT_TRUE(title);
  EXPECT_EQ(title->isVisible(), Util::offsetY() <= 0.001f);
  EXPECT_FLOAT_EQ(title->getPosition().x, 434.5f);
}

class LoadingPreloadTest : public AppTest {};

TEST_F(LoadingPreloadTest, LobbyLoadsItsPicturesClearsTheBridgeAndFadesToTheLobby) {
  store().setInt(keys::lobbyid, 1);
  runScene(LoadingLobby::scene());
  int cleared = backend_->clears;
  // At sixty frames a second 19 frames last about 0.317 s, just past each 0.3 s wait, and 65
  // frames run past a one-second fade.
  frames(19);  // 0.3 s, then the pictures (registered ones load at once)
  EXPECT_EQ(backend_->clears, cleared);
  frames(19);  // 0.3 s after the last picture
  EXPECT_EQ(backend_->clears, cleared + 1);
  EXPECT_TRUE(director()->isInTransition());
  frames(65);
  EXPECT_EQ(runningName(), "lobby");
  EXPECT_FALSE(director()->isInTransition());
}

TEST_F(LoadingPreloadTest, NoAvailableLobbyOrMachineShowsTheMessageAndStays) {
  store().setInt(keys::lobbyid, 2);
  runScene(LoadingLobby::scene());
  frames(90);
  EXPECT_EQ(runningName(), "loading-lobby");
  EXPECT_EQ(messageBoxes("No avaliable game"), 1u);
  // Ids 0 and 11 both lead to no machine. The recorded messages are cleared for each, or the
  // counts would add up across the passes.
  for (int id : {0, 11}) {
    engine::Device::clearRecordedMessageBoxes();
    store().setInt(keys::gameid, id);
    runScene(LoadingGame::scene());
    frames(45);
    EXPECT_EQ(runningName(), "loading-game");
    EXPECT_EQ(messageBoxes("No avaliable game"), 1u) << id;
  }
}

TEST_F(LoadingPreloadTest, GameOpensTheMachineByIdThroughAOneSecondFade) {
  // The stored gameid picks the scene, so 3 ends in game3.
  store().setInt(keys::gameid, 3);
  runScene(LoadingGame::scene());
  frames(19);  // 0.3 s, then 0.3 s more with nothing to load
  frames(18);
  EXPECT_TRUE(director()->isInTransition());
  frames(65);
  EXPECT_EQ(runningName(), "game3");
}

}  // namespace
}  // namespace mzo::testing
