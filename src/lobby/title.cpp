#include "lobby/title.h"

#include <algorithm>
#include <cctype>

#include "config/build_settings.h"
#include "config/globals.h"
#include "config/setting_keys.h"
#include "data/data_center.h"
#include "data/user_default_sql.h"
#include "platform/event_dispatcher.h"
#include "platform/director.h"
#include "platform/log.h"
#include "platform/sprite.h"
#include "ui/bmfont_ex.h"
#include "ui/sprite_x.h"
#include "ui/util.h"

using namespace engine;

namespace {
constexpr const char* kCounterFont = "fnt_lastwin.fnt";
}

Title* Title::create(int style) {
  auto* title = new (std::nothrow) Title();
  if (title && title->initWithStyle(style)) {
    title->autorelease();
    return title;
  }
  delete title;
  return nullptr;
}

Title::~Title() {
  // A callback that has already locked its weak pointer keeps the cell alive, so the null tells it
  // the bar is gone. The cell is missing if Layer::init failed.
  if (self_) *self_ = nullptr;
}

// Accepts avatars/avata0.png to avatars/avata19.png. For avatars/avata7.png, 13 prefix and 4
// suffix characters leave the digit 7; avata07 fails on its leading zero and avata20 on the limit.
bool Title::isShippedAvatar(const std::string& name) {
  static const std::string prefix = "avatars/avata", suffix = ".png";
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  // At most two digits get through, so std::stoi below can neither overflow nor throw.
  if (digits.empty() || digits.size() > 2 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return false;
  if (digits.size() == 2 && digits[0] == '0') return false;
  return std::stoi(digits) < 20;
}

std::string Title::localAvatar() {
  // The default passes the same check as the stored name, so the result is one of the accepted
  // names whatever the settings hold.
  std::string fallback = isShippedAvatar(kPARSE_DEFAULT_LCAVATAR) ? kPARSE_DEFAULT_LCAVATAR : "avatars/avata0.png";
  std::string stored = UserDefaultSQL::getInstance()->getStringForKey(keys::lcavatar, fallback);
  if (isShippedAvatar(stored)) return stored;
  log("title: \"lcavatar\" \"%s\" is not one of the shipped avatars; showing %s", stored.c_str(), fallback.c_str());
  return fallback;
}

bool Title::isSocialId(const std::string& fbid) {
  return !fbid.empty() && fbid.size() <= 32 && std::all_of(fbid.begin(), fbid.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Title::profilePictureUrl(const std::string& fbid) {
  return kSOCIAL_PICTURE_BASE + fbid + "/picture?type=normal";
}

Sprite* Title::addFrame(const std::string& frame, float x, float y, const std::string& name) {
  Sprite* sprite = Sprite::createWithSpriteFrameName(frame);
  if (!sprite) sprite = Sprite::create();  // the bar keeps its shape without the sheet
  sprite->setName(name);
  sprite->setPosition(x, y);
  addChild(sprite);
  return sprite;
}

CCBMFontEx* Title::addCounter(float x, float y, const std::string& name) {
  CCBMFontEx* counter = CCBMFontEx::create(0, kCounterFont);
  if (!counter) return nullptr;
  counter->setName(name);
  counter->setScale(0.8f);
  counter->setPosition(x, y);
  addChild(counter);
  return counter;
}

bool Title::initWithStyle(int style) {
  if (!Layer::init()) return false;
  style_ = style == 1 ? 1 : 0;
  if (style != style_) log("title: unknown style %d; building style 0", style);
  // Must exist before downloadFBAvatar and the purchase callback below, since both take their weak
  // pointer from it.
  self_ = std::make_shared<Title*>(this);
  const float W = kFIXED_WIDTH, H = kFIXED_HEIGHT;
  if (style_ == 0) {
    if (Sprite* bg = Sprite::create("title_bg.png")) {
      bg->setName("title_bg");
      bg->setAnchorPoint({0.5f, 1});
      bg->setPosition(W / 2, H);
      addChild(bg);
    }
    addFrame("btn_go.png", 393, H - 54, "go");
    addFrame("btn_setting.png", 1509, H - 54, "setting");
    addFrame("btn_buy.png", 815, H - 54, "buy_coins");
    addFrame("btn_buy.png", 1383, H - 54, "buy_gems");
    coins_ = addCounter(669.5f, Util::isSD() ? H - 56.5f : H - 61.5f, "coins");
    gems_ = addCounter(1241.5f, H - 56.5f, "gems");
    std::string fbid = UserDefaultSQL::getInstance()->getStringForKey(keys::fbid, "");
    // A rejected identifier becomes an empty key, which also leaves the address empty, so
    // CCSpriteX gets only the local picture.
    std::string cacheKey = isSocialId(fbid) ? fbid : std::string();
    if (!fbid.empty() && cacheKey.empty()) log("title: \"fbid\" is not a social identifier; the local avatar stays");
    avatar_ = CCSpriteX::create(localAvatar(), cacheKey.empty() ? "" : profilePictureUrl(cacheKey), cacheKey, false, true);
    if (avatar_) {
      avatar_->setName("avatar");
      avatar_->setPosition(W / 2, H - 70);
      addChild(avatar_, -1);
    }
    downloadFBAvatar();
  } else {
    addFrame("btn_home.png", 341.5f, H - 42.5f, "home");
    addFrame("btn_buy.png", 810.5f, H - 41.5f, "buy_coins");
    addFrame("btn_boost.png", 1438, H - 41.5f, "boost");
    addFrame("btn_info.png", 1577.5f, H - 42.5f, "info");
    coins_ = addCounter(645.5f, H - 42.5f, "coins");
    gems_ = addCounter(1245.5f, H - 42.5f, "gems");
  }
  updateData(false);
  std::weak_ptr<Title*> weak = self_;
  DataCenter::sharedCenter()->setPurchaseCallback([weak](const std::string&) {
    auto self = weak.lock();
    if (!self || !*self) return;  // that bar has gone; a newer one registers itself
    Util::playEffect("buy");
    (*self)->updateData(true);
  });
  return true;
}

Node* Title::getButton(const std::string& name) const { return getChildByName(name); }

// Looks the child up by name, so a setter for a button this style lacks only logs:
// setBoostCallback on style 0 finds no boost.
void Title::press(const std::string& name, Callback callback, float hitFactor) {
  Node* node = getButton(name);
  if (!node) {
    log("title: style %d has no \"%s\" button", style_, name.c_str());
    return;
  }
  Util::cretaeMenuCustom(node, [callback](Node*) {
    if (callback) callback();
  }, hitFactor, nullptr, true, true);
}

void Title::setHomeCallback(Callback callback) { press(style_ == 0 ? "go" : "home", std::move(callback), 2); }
void Title::setOptCallback(Callback callback) { press("setting", std::move(callback), 2); }
void Title::setBuyCoinsCallback(Callback callback) { press("buy_coins", std::move(callback), 2); }
void Title::setBuyGemsCallback(Callback callback) { press("buy_gems", std::move(callback), 2); }
void Title::setBoostCallback(Callback callback) { press("boost", std::move(callback), 1); }
void Title::setPaytableCallback(Callback callback) { press("info", std::move(callback), 1); }

void Title::setAvatarCallback(Callback callback) {
  press("avatar", std::move(callback), 1);
  // The social picture may have arrived before the scene sets this callback, so the lock is
  // applied again after press has wired the avatar.
  if (avatarLocked_ && avatar_) Util::disableButton(avatar_, false);
}

void Title::updateData(bool animate) {
  DataCenter* ledger = DataCenter::sharedCenter();
  if (coins_) coins_->update2Value(ledger->chips, animate);
  if (gems_) gems_->update2Value(ledger->gems, animate);
}

void Title::updateAvatar(const std::string& picture, bool fromSheet) {
  if (!avatar_) return;
  bool ok = fromSheet ? avatar_->setSpriteFrame(picture) : avatar_->setTexture(picture);
  if (!ok) {
    log("title: no avatar picture \"%s\"", picture.c_str());
    return;
  }
  Size size = avatar_->getContentSize();
  // An empty size would divide by zero below.
  if (size.width <= 0 || size.height <= 0) return;
  // The larger ratio makes the picture cover the box: 200 by 100 gives max(0.7, 1.4) = 1.4, so 280
  // by 140 with the width overhanging.
  avatar_->setScale(std::max(kAvatarBox / size.width, kAvatarBox / size.height));
}

void Title::downloadFBAvatar() {
  if (!avatar_) return;
  std::weak_ptr<Title*> weak = self_;
  // The fetch may finish after the bar is gone, hence the weak pointer. On failure the avatar is
  // left unlocked.
  avatar_->fecth([weak](const std::string&, bool success) {
    auto self = weak.lock();
    if (!success || !self || !*self) return;
    // A player with a social picture keeps it: the avatar no longer opens the picker.
    (*self)->avatarLocked_ = true;
    Util::disableButton((*self)->avatar_, false);
  });
}
