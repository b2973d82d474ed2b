#include "panels/shared_panel.h"

#include "config/globals.h"
#include "config/setting_keys.h"
#include "data/data_center.h"
#include "data/user_default_sql.h"
#include "platform/actions.h"
#include "platform/director.h"
#include "platform/log.h"
#include "platform/device.h"
#include "platform/scene.h"
#include "platform/sprite.h"
#include "platform/storage/settings_store.h"
#include "platform/texture.h"
#include "services/dispather.h"
#include "ui/dialog_interface.h"
#include "ui/scene_table.h"
#include "ui/util.h"

using namespace engine;

namespace {

// Gives all descendants the same value, replacing any opacity of their own. The node passed in is
// left to the caller.
void setOpacityDeep(Node* node, uint8_t opacity) {
  for (Node* child : node->getChildren()) {
    child->setOpacity(opacity);
    setOpacityDeep(child, opacity);
  }
}

// A reply's "status" as the social replies mean it: an integer, or nothing.
std::optional<int> statusOf(const Json::Value& reply, const char* what) {
  auto s = ads::statusOf(reply);
  if (!s) log("panels: reply to %s has no integer \"status\"", what);
  return s;
}

std::string rewardText(int64_t amount) {
  return "Congratulations, You get rewarded for " + std::to_string(amount) + " coins.";
}

// A one-time reward: paid once per flag, the flag written in the same flush as the credit.
bool payOnce(const std::string& flag, int64_t amount) {
  auto& store = UserDefaultSQL::store();
  // A repeated share or invite ends here with no coins, sound or box; the callers still refresh.
  if (store.getBool(flag, false)) return false;
  // The flag has to be set before the coins are added, so that the save made with the credit
  // carries both.
  store.setBool(flag, true);
  DataCenter::sharedCenter()->addChips(amount, true, "social");
  Util::playEffect("sfx/coins_get_long");
  Device::messageBox(rewardText(amount), kAPP_NAME);
  return true;
}

}  // namespace

// ---- SharedPanel ---------------------------------------------------------------------------

bool SharedPanel::init() {
  if (!Node::init()) return false;
  modal_ = DialogModal::create();
  if (modal_) {
    modal_->setTouchHook([this] { dismiss(); });
    addChild(modal_);
  }
  Sprite* background = Util::create("facebook_panel.png", false);
  if (!background) background = Sprite::create();
  background->setName("facebook_panel.png");
  Size size = background->getContentSize();
  setContentSize(size);
  background->setPosition(size.width / 2, size.height / 2);
  addChild(background);
  setAnchorPoint({0.5f, 0.5f});
  _prepare();
  setVisible(false);
  *userDataChange_ = nullptr;
  return true;
}

// show() and dismiss() fade the panel node alone; passing the value down makes the background,
// titles and buttons fade with it.
void SharedPanel::setOpacity(uint8_t opacity) {
  Node::setOpacity(opacity);
  setOpacityDeep(this, opacity);
}

void SharedPanel::show() {
  if (isVisible()) return;
  // Flattened and transparent before it becomes visible, so the full-size panel does not flash up
  // before the 0.3 second unfolding.
  setScale(1.0f, 0.0f);
  setOpacity(0);
  setVisible(true);
  runAction(Spawn::create({ScaleTo::create(0.3f, 1.0f, 1.0f), FadeTo::create(0.3f, 255)}));
}

void SharedPanel::dismiss() {
  // folding_ stays set while the panel closes, so a second touch cannot restart the animation and
  // delay the removal.
  if (!isVisible() || folding_) return;
  folding_ = true;
  // Ends an unfolding still in progress, which would otherwise work against the folding on the
  // same scale and opacity.
  stopAllActions();
  runAction(Sequence::create({Spawn::create({ScaleTo::create(0.3f, 1.0f, 0.0f), FadeTo::create(0.3f, 0)}),
                              RemoveSelf::create(true)}));
}

void SharedPanel::setUserDataChangeCallback(std::function<void()> callback) { *userDataChange_ = std::move(callback); }

Node* SharedPanel::button(const std::string& frame) const { return getChildByName(frame); }

Node* SharedPanel::addButton(const std::string& frame, float dy, std::function<void()> action) {
  Size size = getContentSize();
  Sprite* b = Util::cretaeMenuCustom(frame, [this, action](Node*) {
    // Presses during the closing animation are dropped.
    if (!folding_ && action) action();
  }, 1.0f, modal_, true);
  if (!b) {
    log("panels: frame %s is missing; the button cannot be pressed", frame.c_str());
    // A blank sprite under the same name keeps the result non-null, which FacebookPanel::_prepare
    // relies on when it hides the share button.
    b = Sprite::create();
  }
  b->setName(frame);
  // dy counts up from a quarter of the panel's height: on a panel 800 high, 120 gives y = 320.
  b->setPosition(size.width / 2, size.height / 4 + dy);
  addChild(b);
  return b;
}

void SharedPanel::addTitle(const std::string& frame, float dy) {
  Size size = getContentSize();
  Sprite* t = Util::create(frame, true);
  if (!t) t = Sprite::create();
  t->setName(frame);
  t->setPosition(size.width / 2, size.height / 4 + dy);
  addChild(t);
}

void SharedPanel::refresh(const Refresh& callback) {
  if (!callback || !*callback) return;
  auto run = *callback;
  run();
}

// ---- FacebookPanel -------------------------------------------------------------------------

void FacebookPanel::_prepare() {
  // The sheet must be loaded first, since the buttons and the title are looked up by frame name.
  SpriteFrameCache::shared().addSpriteFramesWithFile("facebook_btns.plist");
  Node* shareButton = addButton("fb_btn_share.png", 120, [this] { share(); });
  addButton("fb_btn_invite.png", 240, [this] { invite(); });
  addButton("fb_btn_connect.png", 360, [this] { connect(); });
  addTitle("facebook_txt.png", 460);
  // The button is hidden, not removed, so button() still finds it by its frame name.
  if (UserDefaultSQL::store().getInt(keys::amazon, 0) != 0 && kAPP_STORE == 201) shareButton->setVisible(false);
}

void FacebookPanel::share() {
  Util::playEffect("button");
  Json::Value params(Json::objectValue);
  params["shareType"] = 1;
  params["contentURL"] = kAPP_FBSHARELINK;
  params["contentTitle"] = kAPP_NAME;
  params["contentDescription"] = "The No.1 Free Slot Machine.";
  Refresh panel = refreshHandle();
  Dispather::send("fbShare", params, [panel](const Json::Value& reply) {
    // Without a readable status nothing says the post was shared.
    auto status = statusOf(reply, "fbShare");
    if (!status || *status != 0) return;
    Dispather::event("fbshare");
    payOnce(keys::fbshare, kShareReward);
    refresh(panel);
  });
}

void FacebookPanel::invite() {
  Util::playEffect("button");
  Refresh panel = refreshHandle();
  Dispather::fbInvite(kAPP_FBINVITELINK, [panel](const Json::Value& reply) {
    auto status = statusOf(reply, "fbInvite");
    if (!status || *status != 0) return;
    Dispather::event("fbinvite");
    payOnce(keys::fbInviteReward, kShareReward);
    refresh(panel);
  });
}

void FacebookPanel::connect() {
  Util::playEffect("button");
  auto* settings = UserDefaultSQL::getInstance();
  int linkedAtPress = settings->getIntegerForKey(keys::fblinked, 0);
  if (linkedAtPress == 1) {
    Device::messageBox("Already connected to Facebook.", kAPP_NAME);
    return;
  }
  Json::Value params(Json::objectValue);
  params["type"] = 2;
  params["linkedByCaller"] = true;  // "fblinked" lands with the reward, below
  params["lcavatar"] = settings->getStringForKey(keys::lcavatar, kPARSE_DEFAULT_LCAVATAR);
  Refresh panel = refreshHandle();
  Dispather::send("pf_login", params, [panel, linkedAtPress](const Json::Value& raw) {
    auto* st = UserDefaultSQL::getInstance();
    Json::Value reply = raw;
    if (raw.isArray()) {
      const Json::Value& user = raw.empty() ? Json::Value::nullSingleton() : raw[0]["user"];
      if (user.isObject()) {
        reply = user;
        reply["status"] = 0;
      } else {
        log("panels: the login reply holds no \"user\"; the connection failed");
        reply = Json::Value(Json::objectValue);
        reply["status"] = 1;
      }
    }
    auto status = reply.isObject() ? ads::statusOf(reply) : std::nullopt;
    bool ok = reply.isObject() && (!reply.isMember("status") || (status && *status == 0));
    if (!ok) {
      // Whatever wrote "fblinked" meanwhile, a refused login must not read as connected ever after.
      if (st->getIntegerForKey(keys::fblinked, 0) != linkedAtPress) {
        st->setIntegerForKey(keys::fblinked, linkedAtPress);
        st->flush();
      }
      Device::messageBox("Fail to connect Facebook", kAPP_NAME);
      refresh(panel);
      return;
    }
    Dispather::event("fbconnect");
    DataCenter* ledger = DataCenter::sharedCenter();
    // The record's own "fblinked" would be flushed on its own by readUserData: it is written
    // below, in the save that credits the coins, so a kill can neither lose them nor pay twice.
    Json::Value record = reply;
    record.removeMember(keys::fblinked);
    ledger->readUserData(record);
    std::string message = "Success to connect Facebook";
    const bool linked = !st->getStringForKey(keys::fbid, "").empty();
    if (linked && linkedAtPress != 1) {
      st->setIntegerForKey(keys::fblinked, 1);
      ledger->addChips(kConnectReward, false, "social");
      Util::playEffect("sfx/coins_get_long");
      message = "Success to connect Facebook!\n You get rewarded for " + std::to_string(kConnectReward) + " coins.";
    }
    ledger->_save();  // the balance and "fblinked" in one flush, then sent to the cloud
    ledger->pfSaveUserData({});
    Device::messageBox(message, kAPP_NAME);
    refresh(panel);
  });
}

// ---- MoinCoinPanel -------------------------------------------------------------------------

void MoinCoinPanel::_prepare() {
  SpriteFrameCache::shared().addSpriteFramesWithFile("morecoin_btns.plist");
  addButton("more_btn_apps.png", 120, [this] { moreApps(); });
  addButton("more_btn_video.png", 240, [this] { playVideo(); });
  addButton("more_btn_chest.png", 360, [this] { chest(); });
  addTitle("morecoin_txt.png", 460);
  prepareVideo();
}

void MoinCoinPanel::prepareVideo() {
  Refresh panel = refreshHandle();
  chain_ = RewardVideoPlayerBase::prepare(
      [panel] {
        Dispather::event("rewardvideo");
        int reward = UserDefaultSQL::store().getInt(keys::videoRewards, 1000);
        if (reward > 0) DataCenter::sharedCenter()->addChips(reward, true, "video");
        else log("panels: \"video_rewards\" is %d; the video pays nothing", reward);
        Util::playEffect("sfx/coins_get_long");
        refresh(panel);
      },
      [] { Device::messageBox("Video is not ready, Just wait for a while", kAPP_NAME); });
}

void MoinCoinPanel::moreApps() { Dispather::showCBMore({}); }

void MoinCoinPanel::playVideo() {
  Util::playEffect("button");
  if (chain_.empty() || chain_.front()->isReleased()) prepareVideo();
  if (!chain_.empty()) chain_.front()->play();
}

void MoinCoinPanel::chest() {
  Util::playEffect("button");
  Util::stopBackMusic();
  // The chest game's factory builds its scene with the canvas layer, as every scene is built.
  Scene* chestGame = scenes::open(scenes::Opener::ChestGame);
  // If no scene could be built, the running one stays.
  if (chestGame) Director::getInstance()->replaceSceneWithFade(chestGame, 1.0f);
}

// ---- opening -------------------------------------------------------------------------------

namespace panels {

SharedPanel* open(Node* parent, bool social, std::function<void()> refreshCallback) {
  Util::playEffect("sfx/button");
  int tag = social ? SharedPanel::kSocialTag : SharedPanel::kMoreCoinsTag;
  // The tag allows one panel of each kind per parent, so the two kinds can be open together. The
  // button sound has played by then even when nothing opens.
  if (!parent || parent->getChildByTag(tag)) return nullptr;
  SharedPanel* panel = social ? static_cast<SharedPanel*>(FacebookPanel::create()) : MoinCoinPanel::create();
  if (!panel) return nullptr;
  // Replaces the centred anchor from init(): the position now means the middle of the bottom edge,
  // and the panel unfolds upwards from it.
  panel->setAnchorPoint({0.5f, 0.0f});
  panel->setPosition(social ? 640 : 1312, kFIXED_HEIGHT - 1056);
  panel->setUserDataChangeCallback(std::move(refreshCallback));
  // Attached under its tag before show(), so a further press finds it even while it is still
  // unfolding.
  parent->addChild(panel, -1, tag);
  panel->show();
  return panel;
}

}  // namespace panels
