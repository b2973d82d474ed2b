#include "app/loading.h"

#include <cstdlib>
#include <exception>
#include <set>

#include <json/reader.h>
#include <json/writer.h>

#include "app/app_delegate.h"
#include "config/globals.h"
#include "config/setting_keys.h"
#include "data/data_center.h"
#include "data/user_default_sql.h"
#include "platform/actions.h"
#include "platform/director.h"
#include "platform/event_dispatcher.h"
#include "platform/log.h"
#include "platform/device.h"
#include "platform/net/assets_manager.h"
#include "platform/progress_timer.h"
#include "platform/sprite.h"
#include "platform/storage/settings_store.h"
#include "platform/texture.h"
#include "services/dispather.h"
#include "services/parse_client.h"
#include "ui/scene_table.h"
#include "ui/util.h"

using engine::Vec2;

namespace {

engine::SettingsStore& store() { return UserDefaultSQL::store(); }

// Upper limit on the players getRoadUserCallback stores; the size is checked before an append, so
// a 64th is not taken.
constexpr size_t kMaxRoaders = 63;

// Names handed to Util::parseJsonIntAndSave with the downloaded object. parseServer, serverStatus
// and serverMsg are read back from the store right afterwards by getConfigCallback, so they have
// to stay in the list.
const std::vector<std::string>& configMembers() {
  static const std::vector<std::string> names = {
      keys::httpsrv,     keys::parseServer, keys::serverStatus, keys::serverMsg,  keys::pausead,      keys::bgamead,
      keys::freespinad,  keys::storevideo,  keys::startad,      keys::missionad,  keys::bigsalerate,  keys::fsAdmob,
      keys::fsUnityads,  keys::fsChartboost, keys::rvAdmob,     keys::rvChartboost, keys::rvUnityads, keys::rvVungle,
      keys::videoRewards, keys::samsung,    keys::amazon};
  return names;
}

// Reads a flag that may arrive as a boolean, number or text: true, 1 and "1" count as set, while
// "0", "abc" and a missing member do not. A reply without "status" therefore passes as a success
// in the login callbacks.
bool nonZero(const Json::Value& v) {
  if (v.isBool()) return v.asBool();
  if (v.isNumeric()) return v.asDouble() != 0;
  if (v.isString()) return std::atoi(v.asCString()) != 0;
  return false;
}

}  // namespace

// ---- Loading --------------------------------------------------------------------------

bool Loading::init() {
  if (!Layer::init()) return false;
  setContentSize({kFIXED_WIDTH, kFIXED_HEIGHT});
  if (auto* picture = engine::Sprite::create("img_loading.png")) {
    picture->setName("img_loading");
    picture->setScale(Util::scale());
    picture->setPosition(kFIXED_WIDTH / 2, kFIXED_HEIGHT / 2);
    addChild(picture);
  }
  if (auto* title = engine::Sprite::create("loading_title.png")) {
    title->setName("loading_title");
    title->setPosition(434.5f, kFIXED_HEIGHT - 131.5f);
    // Shown only where the canvas has no vertical offset; the 0.001 leaves room for float
    // rounding.
    title->setVisible(Util::offsetY() <= 0.001f);
    addChild(title);
  }
  // A virtual call, so a subclass adds its own widgets here, before the delayed async below needs
  // them. It has to stay out of the constructor, where the subclass version would not be reached.
  _prepare();
  scheduleOnce([this](float dt) { async(dt); }, 0.3f, "loading_async");
  Util::step2MuteMusic(this, 0.6f);
  auto* keyboard = engine::EventListenerKeyboard::create();
  keyboard->onKeyReleased = [this](int code, engine::Event* event) {
    if (code != 6) return;
    // With a dialog open the key is neither handled nor stopped here, so it can still reach other
    // listeners.
    if (getChildByTag(kDialogTag)) return;
    if (event) event->stopPropagation();
    onBackKey();
  };
  engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keyboard, this);
  return true;
}

void Loading::onBackKey() { app::exitGame(0); }
void Loading::async(float) {}
void Loading::onComplete(float) {}
void Loading::_prepare() {}

// Passes a null layer on as a null scene, which the callers test before they replace the running
// one. The offset sits on the canvas, so the layer itself can keep placing things in fixed design
// coordinates.
engine::Scene* Loading::sceneWith(Loading* layer, const std::string& name) {
  if (!layer) return nullptr;
  engine::Scene* scene = engine::Scene::create();
  scene->setName(name);
  auto* canvas = engine::LayerColor::create({0, 0, 0, 0}, kFIXED_WIDTH, kFIXED_HEIGHT);
  canvas->setName("canvas");
  canvas->setPosition(Util::offsetX(), Util::offsetY());
  canvas->addChild(layer);
  scene->addChild(canvas);
  return scene;
}

// ---- LoadingCFG -----------------------------------------------------------------------

template <class F>
auto LoadingCFG::guarded(F f) {
  // Holds the screen weakly, so a pending reply does not keep it alive, and drops the call once
  // the screen is gone. The return type is deduced, which means this definition must stay above
  // its first use.
  std::weak_ptr<bool> alive = alive_;
  return [alive, f](auto&&... args) {
    if (alive.expired()) return;  // the screen has left
    f(std::forward<decltype(args)>(args)...);
  };
}

LoadingCFG* LoadingCFG::create() { return engine::createAutoreleased<LoadingCFG>(); }

// Expires the guarded handlers before the members are destroyed. Without it alive_ would outlast
// updater_, since members go in reverse order, and a handler called during that teardown would
// still run on a half-destroyed screen.
LoadingCFG::~LoadingCFG() { alive_.reset(); }

void LoadingCFG::_prepare() {
  setName("LoadingCFG");
  const float h = kFIXED_HEIGHT;
  socialButton_ = Util::cretaeMenuCustom("btn_loginfb.png", [this](engine::Node*) { login(2); });
  if (socialButton_) {
    socialButton_->setName("btn_loginfb");
    socialButton_->setPosition(1437, h - 931.5f);
    socialButton_->setVisible(false);
    addChild(socialButton_);
  }
  guestButton_ = Util::cretaeMenuCustom("btn_loginguest.png", [this](engine::Node*) { login(1); });
  if (guestButton_) {
    guestButton_->setName("btn_loginguest");
    guestButton_->setPosition(520, h - 934);
    guestButton_->setVisible(false);
    addChild(guestButton_);
  }
  caption_ = engine::Sprite::create("loading_txt.png");
  if (caption_) {
    caption_->setName("loading_txt");
    caption_->setPosition(978, h - 993);
    addChild(caption_);
  }
  barBackground_ = engine::Sprite::create("bar_bg.png");
  if (barBackground_) {
    barBackground_->setName("bar_bg");
    barBackground_->setPosition(963.5f, h - 914);
    barBackground_->setVisible(false);
    addChild(barBackground_);
  }
  if (auto* picture = engine::Sprite::create("bar.png")) {
    bar_ = engine::ProgressTimer::create(picture);
    bar_->setName("bar");
    bar_->setType(engine::ProgressTimer::Type::Bar);
    bar_->setMidpoint({0, 0.5f});
    bar_->setBarChangeRate({1, 0});
    bar_->setAnchorPoint({0, 0.5f});
    // The anchor is the left edge, so half the width is taken off to centre the bar on 951.5: a
    // picture 800 wide starts at 551.5. Midpoint and change rate make it grow to the right from
    // there.
    bar_->setPosition(951.5f - picture->getContentSize().width / 2, h - 911.5f);
    bar_->setPercentage(0);
    bar_->setVisible(false);
    addChild(bar_);
  }
}

void LoadingCFG::async(float) {
  Util::preloadBackMusic("bg");
  Util::preloadEffect("button");
  Util::setOptConf();
  Util::prepareDownloader();
  Util::getPromotionConfig(AppDelegate::configBaseUrl(), kAPP_PACKAGE);
  auto& s = store();
  // Clear the flags before any request starts. A value left from an earlier launch would open the
  // gates in isLogin and onComplete too soon, and getUUID can set its flag during the call below,
  // so a later reset would erase it.
  for (const char* flag : {keys::getUUIDCallback, keys::getConfigCallback, keys::getAssetsCallback,
                           keys::saveGameDataCallback})
    s.setBool(flag, false);
  assetProgress_ = loginProgress_ = 0;
  getAssets();
  getConfig();
  getUUID();
}

void LoadingCFG::getAssets() {
  std::string manifest = std::string("mzo.") + (Util::isSD() ? "sd" : "hd") + ".prj.man";
  // Success sets half of what onComplete waits for. A failure leaves that flag false, so the
  // launch ends at the network dialog instead of going on to the lobby.
  updater_ = Util::downAssets(
      manifest,
      guarded([this] {
        store().setBool(keys::getAssetsCallback, true);
        onComplete(0);
      }),
      guarded([this](int code) {
        engine::log("loading: asset update failed (%d)", code);
        showNetworkError();
      }),
      guarded([this](float percent) {
        assetProgress_ = percent;
        updateProgressBar();
      }));
}

void LoadingCFG::getConfig() {
  // Register the handler before starting the download, so that a quick answer finds it; "prj_cfg"
  // ties the two calls together.
  Util::setDownDataCallback("prj_cfg", guarded([this](bool ok, const std::vector<uint8_t>& bytes) {
                              getConfigCallback(ok, bytes);
                            }));
  Util::downData(AppDelegate::configBaseUrl() + kAPP_PACKAGE, "prj_cfg");
}

void LoadingCFG::getConfigCallback(bool ok, const std::vector<uint8_t>& bytes) {
  Json::Value config;
  if (ok) {
    std::string text(bytes.begin(), bytes.end());
    Json::CharReaderBuilder builder;
    builder["stackLimit"] = 256;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    bool parsed = false;
    try {
      parsed = reader->parse(text.data(), text.data() + text.size(), &config, &errors);
    } catch (const std::exception& e) {  // jsoncpp throws past its nesting limit
      errors = e.what();
    }
    if (!parsed || !config.isObject()) {
      engine::log("loading: the remote configuration is not a JSON object; the saved values stand");
      ok = false;
    }
  }
  auto& s = store();
  if (!ok) {
    s.setBool(keys::getConfigCallback, true);
    isLogin();
    return;
  }
  Util::parseJsonIntAndSave(configMembers(), config);
  std::string server = s.getString(keys::parseServer, "");
  int status = s.getInt(keys::serverStatus, 0);
  std::string message = s.getString(keys::serverMsg, "");
  if (status != 0) {
    engine::Device::messageBox(message, kAPP_NAME);
    return;
  }
  if (!server.empty()) {
    std::string url = nsparse::util::normalizeServerUrl(server);
    if (url.empty()) engine::log("loading: \"parse_server\" is not a plain http(s) address; ignored");
    else kPARSE_SERVER = url;
  }
  getRoadUser();
  s.setBool(keys::getConfigCallback, true);
  isLogin();
}

void LoadingCFG::getUUID() {
  std::string uuid = store().getString(keys::uuid, "");
  if (!uuid.empty()) {
    // A saved identifier is wrapped like a host reply, so both routes end in the same callback.
    // This route runs at once, inside async.
    Json::Value reply(Json::objectValue);
    reply["uuid"] = uuid;
    getUUIDCallback(reply);
    return;
  }
  Dispather::getUUID(guarded([this](const Json::Value& reply) { getUUIDCallback(reply); }));
}

void LoadingCFG::getUUIDCallback(const Json::Value& reply) {
  const Json::Value& uuid = reply.isObject() ? reply["uuid"] : Json::Value::nullSingleton();
  // Text and numbers are both taken, so 12345 is stored as "12345". Anything else gives an empty
  // identifier, which still lets the launch go on; as it is saved empty, the next launch asks the
  // host again.
  std::string text = uuid.isString() || uuid.isNumeric() ? uuid.asString() : std::string();
  if (text.empty()) engine::log("loading: the host answered \"getUUID\" without an identifier");
  auto& s = store();
  s.setString(keys::uuid, text);
  s.flush();
  s.setBool(keys::getUUIDCallback, true);
  isLogin();
}

void LoadingCFG::isLogin() {
  auto& s = store();
  // Called after the configuration and after the identifier, in whichever order they arrive; the
  // first caller returns here and the second goes on.
  if (!s.getBool(keys::getConfigCallback, false) || !s.getBool(keys::getUUIDCallback, false)) return;
  if (loginCheckSent_) return;
  loginCheckSent_ = true;
  Dispather::send("pf_islogin", Json::Value(), guarded([this](const Json::Value& reply) { isLoginCallback(reply); }));
}

// A reply that is not an array passes untouched, so callers still have to check for an object.
// [{"user":{"userid":"a"}}] becomes {"userid":"a","status":0}, while [] and [{}] are refused and
// left as they were.
bool LoadingCFG::normalize(Json::Value& reply, const std::string& member) {
  if (!reply.isArray()) return true;
  if (reply.empty() || !reply[0].isObject() || !reply[0].isMember(member) || !reply[0][member].isObject()) {
    engine::log("loading: reply array without \"%s\" in its first element", member.c_str());
    return false;
  }
  Json::Value inner = reply[0][member];
  inner["status"] = 0;
  reply = inner;
  return true;
}

void LoadingCFG::isLoginCallback(Json::Value reply) {
  // Turns an unusable array into an ordinary failed reply without a code, so the branches below
  // handle it too.
  if (!normalize(reply, "user")) reply = Json::Value(Json::objectValue), reply["status"] = 1;
  if (!reply.isObject() || nonZero(reply["status"])) {
    // Code 209 offers the login buttons even when a userid is stored. Any other failure counts as
    // a network error if there is a userid, and as a player who has yet to sign in if there is
    // none.
    if (reply.isObject() && reply["code"].isInt() && reply["code"].asInt() == 209) {
      engine::log("loading: the stored session was refused; the player signs in again");
      waitForUserChoose();
    } else if (!store().getString(keys::userid, "").empty()) {
      showNetworkError();
    } else {
      waitForUserChoose();
    }
    return;
  }
  // normalize has already reduced an array to the user itself, whereas an object may still carry
  // it under "user"; "blocked" is therefore looked for on both levels.
  const Json::Value& user = reply.isMember("user") ? reply["user"] : reply;
  if (nonZero(reply["blocked"]) || nonZero(user["blocked"])) {
    engine::Device::messageBox("Your account are locked!\nPlease contact us to unlock it", kAPP_NAME);
    return;
  }
  DataCenter::sharedCenter()->readUserData(user);
  loginProgress_ = 33;
  updateProgressBar();
  readGameData();
}

void LoadingCFG::login(int type) {
  Util::playEffect("button");
  Json::Value params(Json::objectValue);
  params["type"] = type;
  params["lcavatar"] = kPARSE_DEFAULT_LCAVATAR;
  params["lcname"] = kPARSE_DEFAULT_LCNAME;
  Dispather::send("pf_login", params, guarded([this](const Json::Value& reply) { loginCallback(reply); }));
  // Hidden while the request runs, so a second press cannot send another login. A failed login
  // does not bring them back; loginCallback shows the network dialog instead.
  if (socialButton_) socialButton_->setVisible(false);
  if (guestButton_) guestButton_->setVisible(false);
}

void LoadingCFG::loginCallback(Json::Value reply) {
  if (!normalize(reply, "user") || !reply.isObject() || nonZero(reply["status"])) {
    showNetworkError();
    return;
  }
  loginProgress_ = 33;
  updateProgressBar();
  DataCenter::sharedCenter()->readUserData(reply.isMember("user") ? reply["user"] : reply);
  readGameData();
}

void LoadingCFG::waitForUserChoose() {
  // The widgets are tested one by one because a picture that failed to load leaves its pointer
  // null.
  for (engine::Node* n : {static_cast<engine::Node*>(caption_), static_cast<engine::Node*>(bar_),
                          static_cast<engine::Node*>(barBackground_)})
    if (n) n->setVisible(false);
  if (socialButton_) socialButton_->setVisible(true);
  if (guestButton_) guestButton_->setVisible(true);
}

void LoadingCFG::readGameData() {
  // First moment the bar is visible: _prepare hides it, so earlier progress appears here already
  // added up.
  for (engine::Node* n : {static_cast<engine::Node*>(caption_), static_cast<engine::Node*>(bar_),
                          static_cast<engine::Node*>(barBackground_)})
    if (n) n->setVisible(true);
  if (socialButton_) socialButton_->setVisible(false);
  if (guestButton_) guestButton_->setVisible(false);
  engine::log(">>read gamedata from lean");
  Json::Value params(Json::objectValue);
  params["tablename"] = "GameData";
  Dispather::send("pf_read", params, guarded([this](const Json::Value& reply) { readGameDataCallback(reply); }));
}

void LoadingCFG::readGameDataCallback(Json::Value reply) {
  Json::StyledWriter writer;
  engine::log(">>try to read server data:%s", writer.write(reply).c_str());
  bool read = normalize(reply, "GameData") && reply.isObject();
  DataCenter* center = DataCenter::sharedCenter();
  // readEx is called in both cases, with a null value when there is no usable cloud record.
  center->readEx(read ? reply : Json::Value());
  loginProgress_ = 66;
  updateProgressBar();
  if (!read) {
    // Saving now would put this device's balances over a cloud record we could not see.
    engine::log("loading: the cloud game data could not be read; local balances used, nothing saved over it");
    saveGameDataCallback(Json::Value());
    return;
  }
  center->pfSaveGameData(guarded([this](const Json::Value& r) { saveGameDataCallback(r); }));
}

// Ends the login half of the launch. The reply is ignored, so a failed save does not hold the
// player back, and readGameDataCallback can call this directly when it skips the save.
void LoadingCFG::saveGameDataCallback(const Json::Value&) {
  DataCenter::sharedCenter()->pfSaveUserData({});
  // The flag and the hand-over go through an action on this layer because onComplete may replace
  // the scene.
  runAction(engine::CallFunc::create([this] {
    store().setBool(keys::saveGameDataCallback, true);
    onComplete(0);
  }));
  loginProgress_ = 100;
  updateProgressBar();
}

void LoadingCFG::getRoadUser() {
  Json::Value params(Json::objectValue);
  params["method"] = "test";
  params["parms"]["ltid"] = app::missionCount() - 1;
  // The roaders are data for the lobby: they land even when this screen has already left.
  Dispather::send("pf_func", params, &LoadingCFG::getRoadUserCallback);
}

void LoadingCFG::getRoadUserCallback(const Json::Value& reply) {
  // Stricter than nonZero: a missing or textual "status" is refused here, and the list stored
  // earlier stays.
  if (!reply.isObject() || !reply["status"].isIntegral() || reply["status"].asInt() != 0 || !reply["result"].isArray())
    return;
  Json::Value kept(Json::arrayValue);
  std::set<std::string> seen;
  for (const auto& player : reply["result"]) {
    if (kept.size() >= kMaxRoaders) break;
    std::string id = player.isObject() && player["userid"].isString() ? player["userid"].asString() : std::string();
    // Drops a repeated userid and keeps its first entry. Entries without a userid cannot be
    // compared, so they are kept and count towards the limit.
    if (!id.empty() && !seen.insert(id).second) continue;
    kept.append(player);
  }
  Json::FastWriter writer;
  std::string text = writer.write(kept);
  // FastWriter ends its text with a newline, which is cut so that the setting holds just the JSON.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  store().setString(keys::fbRoaders, text);
}

void LoadingCFG::showNetworkError() {
  // One dialog per screen, however many requests fail. The flag is set after the dialog exists, so
  // if creating it fails, a later error tries again.
  if (networkErrorShown_ || getChildByTag(kDialogTag)) return;
  engine::Node* dialog = app::createNetworkDialog([] { app::exitGame(0); });
  if (!dialog) return;
  networkErrorShown_ = true;
  dialog->setName("network_dialog");
  addChild(dialog, 11, kDialogTag);
}

void LoadingCFG::updateProgressBar() {
  if (!bar_) return;
  // Stop the running animation first, or two would move the bar towards different targets.
  bar_->stopActionByTag(7);
  // Assets and login weigh half each: 40 and 33 give 36.5 percent.
  auto* to = engine::ProgressTo::create(0.3f, assetProgress_ * 0.5f + loginProgress_ * 0.5f);
  to->setTag(7);
  bar_->runAction(to);
}

void LoadingCFG::onComplete(float) {
  auto& s = store();
  // Reached from the asset update and from the save step; the later of the two passes.
  if (!s.getBool(keys::getAssetsCallback, false) || !s.getBool(keys::saveGameDataCallback, false)) return;
  if (handedOver_) return;
  handedOver_ = true;
  updater_.reset();  // its listener goes with it
  long r = lrand48() % 100;
  // r runs from 0 to 99, so a setting of 50 asks for the advert in about half of the launches, 0
  // in none and 100 in each, newcomers excepted.
  if (r < s.getInt(keys::startad, 50) && !Util::isNewbie()) app::prepareFullScreenAdvert("Startup");
  // LoadingLobby::onComplete opens the lobby only when it finds this value.
  s.setInt(keys::lobbyid, 1);
  s.setFloat(keys::plpx, 0);
  if (engine::Scene* next = LoadingLobby::scene()) engine::Director::getInstance()->replaceScene(next);
}

// ---- Picture preloading -----------------------------------------------------------------

std::vector<std::string> LoadingPreload::sfx() { return {}; }
std::vector<std::string> LoadingPreload::gfx() { return {}; }

void LoadingPreload::async(float) {
  for (const auto& name : sfx()) Util::preloadEffect(name);
  pictures_ = gfx();
  loaded_ = 0;
  next_ = 0;
  if (pictures_.empty()) {
    // Without pictures onAsyncImg would never run, so completion is scheduled here. LoadingGame
    // goes this way, as it leaves gfx empty.
    scheduleOnce([this](float dt) { onComplete(dt); }, 0.3f, "loading_complete");
    return;
  }
  // A few milliseconds of loading a frame, so the screen keeps drawing while they load.
  schedule(
      [this](float) {
        const double start = engine::Device::budgetSeconds();
        // The clock is read between pictures, so one slow picture can overrun the 8 ms; the rest
        // wait for the next frame.
        while (next_ < pictures_.size() && engine::Device::budgetSeconds() - start < 0.008) {
          engine::Texture2D* texture = engine::TextureCache::shared().addImage(pictures_[next_++]);
          onAsyncImg(texture);
        }
        if (next_ >= pictures_.size()) unschedule("loading_pictures");
      },
      "loading_pictures");
}

// Counts finished attempts without looking at the texture, so a picture that fails to load does
// not hold up the screen. completing_ keeps the hand-over from being scheduled twice.
void LoadingPreload::onAsyncImg(engine::Ref*) {
  ++loaded_;
  if (loaded_ == pictures_.size() && !completing_) {
    completing_ = true;
    scheduleOnce([this](float dt) { onComplete(dt); }, 0.3f, "loading_complete");
  }
}

LoadingLobby* LoadingLobby::create() { return engine::createAutoreleased<LoadingLobby>(); }

engine::Scene* LoadingLobby::scene() { return sceneWith(create(), "loading-lobby"); }

std::vector<std::string> LoadingLobby::gfx() {
  std::vector<std::string> names;
  for (int n = 1; n <= 12; ++n) names.push_back("lobby_bg" + std::to_string(n) + ".jpg");
  for (int n = 1; n <= 10; ++n) names.push_back("charactor" + std::to_string(n) + ".png");
  return names;
}

void LoadingLobby::onComplete(float) {
  Dispather::clear();
  if (store().getInt(keys::lobbyid, 0) != 1) {
    engine::Device::messageBox("No avaliable game", kAPP_NAME);
    return;
  }
  if (engine::Scene* lobby = scenes::open(scenes::Opener::Lobby))
    engine::Director::getInstance()->replaceSceneWithFade(lobby, 1.0f);
}

LoadingGame* LoadingGame::create() { return engine::createAutoreleased<LoadingGame>(); }

engine::Scene* LoadingGame::scene() { return sceneWith(create(), "loading-game"); }

void LoadingGame::onComplete(float) {
  Dispather::clear();
  int id = store().getInt(keys::gameid, 0);
  // Accepts machines 1 to 10; a setting that was never written reads as 0 and ends at the message.
  if (id < 1 || id > 10) {
    engine::Device::messageBox("No avaliable game", kAPP_NAME);
    return;
  }
  if (engine::Scene* game = scenes::open(scenes::Opener::Game, id))
    engine::Director::getInstance()->replaceSceneWithFade(game, 1.0f);
}
