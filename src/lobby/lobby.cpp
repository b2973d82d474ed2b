#include "lobby/lobby.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "ads/ad_players.h"
#include "config/globals.h"
#include "config/setting_keys.h"
#include "data/data_center.h"
#include "data/user_default_sql.h"
#include "dialogs/avatar_dialog.h"
#include "dialogs/offer_dialogs.h"
#include "dialogs/store_dialog.h"
#include "dialogs/system_dialogs.h"
#include "lobby/seams.h"
#include "lobby/title.h"
#include "missions/machine_table.h"
#include "missions/task_manger.h"
#include "platform/actions.h"
#include "platform/device.h"
#include "platform/director.h"
#include "platform/event_dispatcher.h"
#include "platform/event_listener.h"
#include "platform/log.h"
#include "platform/sprite.h"
#include "platform/texture.h"
#include "ui/bmfont_ex.h"
#include "ui/finite_timer.h"
#include "ui/util.h"

using namespace engine;

namespace {

// Layout numbers are measured from the top while y grows upwards, so H() - 972 is a point 972
// units below the top edge.
float H() { return kFIXED_HEIGHT; }
UserDefaultSQL* settings() { return UserDefaultSQL::getInstance(); }
DataCenter* ledger() { return DataCenter::sharedCenter(); }

// A sheet frame when one of that name is loaded, else the picture file, else an empty sprite
// (the engine has logged the missing picture) so that the layout holds.
Sprite* picture(const std::string& name) {
  if (SpriteFrameCache::shared().getSpriteFrameByName(name)) return Sprite::createWithSpriteFrameName(name);
  if (Sprite* s = Sprite::create(name)) return s;
  return Sprite::create();
}

// Horizontal distances of the four digits from the middle of the timer picture: two for minutes on
// the left, two for seconds on the right.
constexpr float kDigitDx[4] = {-90, -38, 38, 90};

}  // namespace

int Lobby::game2task(int machine) { return missions::game2task(machine); }
int Lobby::task2game(int mission) { return missions::task2game(mission); }
int64_t Lobby::game2gems(int machine) { return missions::game2gems(machine); }

// A plain Lobby leaves the two press handlers empty; Lobby1 overrides them to open a machine.
void Lobby::menuGame(Ref*) {}
void Lobby::onGame(int) {}

bool Lobby::init() {
  if (!Layer::init()) return false;
  // Comes before buildMap, because the map marks its nodes from the line's last task.
  TaskManger::getInstance()->checkAndMove2Last();
  ledger()->pfSaveUserData({});

  auto* keyboard = EventListenerKeyboard::create();
  keyboard->onKeyReleased = [this](int code, Event* event) { onKeyReleased(code, event); };
  Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keyboard, this);
  Util::playBackMusic("bg", true);

  // The sheets are loaded before the panel is built, since picture() looks for a loaded frame
  // first and falls back to a file of the same name.
  auto& frames = SpriteFrameCache::shared();
  for (const char* sheet : {"title_btns.plist", "panel_btns.plist", "morecoins_animation.plist", "0.plist"})
    frames.addSpriteFramesWithFile(sheet);

  // Title and bottom panel share z 10, one below kZDialog, so that dialogs cover both.
  title_ = Title::create(0);
  title_->setPosition(0, Util::offsetY());
  addChild(title_, 10);
  title_->setHomeCallback([this] { menuGo(); });
  title_->setOptCallback([this] {
    Util::playEffect("sfx/button");
    addDialog(OptionDialog::create());
  });
  title_->setBuyCoinsCallback([this] {
    Util::playEffect("button_buy_coins");
    openStore(1);
  });
  title_->setBuyGemsCallback([this] {
    Util::playEffect("button_buy_gems");
    openStore(2);
  });
  title_->setAvatarCallback([this] {
    AvatarDialog* dialog = AvatarDialog::create();
    // A dialog that could not be made is dropped here, before its callbacks are set through the
    // pointer.
    if (!dialog) return;
    dialog->selectionCallback = AvatarDialog::lobbySelect([this](const std::string& name) { title_->updateAvatar(name, false); });
    dialog->closeCallback = AvatarDialog::lobbyClose();
    addDialog(dialog);
  });

  // Copies the present avatar, or the default when none is stored, so that both keys agree at the
  // start of a visit.
  settings()->setStringForKey(keys::lcavatarOld, settings()->getStringForKey(keys::lcavatar, kPARSE_DEFAULT_LCAVATAR));
  buildPanel();
  buildMap();
  checkMissionAd();
  takePopupPlan();
  // Opens the first pop-up whose condition held and leaves the rest to the dismiss hooks. With the
  // plan {false, true, true, false} the loop opens 1, closing it opens 2, and closing that ends
  // the chain.
  for (int i = 0; i < 4; ++i) {
    if (!popups_[i]) continue;
    openPopup(i);
    break;
  }
  return true;
}

// Accepts null, so a failed create can be passed straight in. The default tag of -1 leaves the
// dialog's tag alone; a real tag lets a caller find an open dialog with getChildByTag and avoid a
// second one.
Node* Lobby::addDialog(Node* dialog, int tag) {
  if (!dialog) return nullptr;
  if (tag >= 0) dialog->setTag(tag);
  addChild(dialog, kZDialog);
  return dialog;
}

void Lobby::openStore(int page) {
  StoreDialog* store = StoreDialog::create(page);
  if (!store) return;
  // A video watched in the store pays while it stays open: the bar shows the coins at once.
  store->setUserDataChangeCallback(title_->refresher());
  store->setDismissHook([this] { title_->updateData(true); });
  addDialog(store);
}

// ---- Bottom panel and slot-bonus timer ------------------------------------------------------

void Lobby::buildPanel() {
  // The scene's canvas is raised by Util::offsetY(). Placing the panel at minus that amount
  // cancels the shift, so y 0 inside the panel is the window's bottom edge rather than the
  // canvas's.
  const float W = kFIXED_WIDTH;
  panel_ = Layer::create();
  panel_->setName("panel");
  panel_->setPosition(0, -Util::offsetY());
  addChild(panel_, 10);

  Sprite* bg = picture("panel_bg.png");
  bg->setAnchorPoint({0.5f, 0});
  bg->setPosition(W / 2, 0);
  // Under the timer and the slot-bonus game (both at z -1), so that an opaque picture hides neither.
  panel_->addChild(bg, -2);

  Sprite* social = picture("btn_facebook.png");
  social->setName("btn_facebook");
  social->setPosition(642, H() - 972);
  Util::cretaeMenuCustom(social, [this](Node*) { menuSocial(); }, 1.5f, nullptr, true, true);
  panel_->addChild(social);

  Sprite* more = picture("btn_morecoins.png");
  more->setName("btn_morecoins");
  more->setPosition(1284, H() - 972);
  Util::cretaeMenuCustom(more, [this](Node*) { menuMoreCoins(); }, 1.5f, nullptr, true, true);
  panel_->addChild(more);

  Sprite* glow = picture("morecoins_0.png");
  glow->setName("morecoins_glow");
  // Placed relative to the button, so the glow follows if the button's position is changed.
  glow->setPosition(more->getPositionX() - 15, more->getPositionY() + 5);
  glow->setScale(1.2f);
  glow->setBlendFunc(BlendFunc::additive());
  glow->setVisible(false);
  glow->setOpacity(0);
  // The glow waits two seconds out of sight. Show is needed as well as FadeIn, which changes
  // opacity but not visibility. The endless animation starts last, and when its frames cannot be
  // made the still picture remains.
  glow->runAction(Sequence::create({DelayTime::create(2.0f), Show::create(), FadeIn::create(0.1f), CallFuncN::create([](Node* n) {
                                      if (Animate* loop = Util::createBatchAnimation(0, 9, "morecoins_", 0.1f))
                                        n->runAction(RepeatForever::create(loop));
                                    })}));
  panel_->addChild(glow);

  Vec2 bonusAt(W / 2 + 5, H() - 972);
  slotBonus_ = lobby::createSlotBonus([this](int64_t coins, int64_t gems) { onSlotBonusPrize(coins, gems); });
  // An empty node stands in when no slot-bonus game is available, so the code that fades or places
  // slotBonus_ needs no null checks.
  if (!slotBonus_) slotBonus_ = Node::create();
  slotBonus_->setPosition(bonusAt);
  slotBonus_->setVisible(false);
  // Lets the fades in onTimerEnd and onSlotBonusPrize reach the node's children too.
  slotBonus_->setCascadeOpacityEnabled(true);
  panel_->addChild(slotBonus_, -1);

  // A separate node takes the presses, with the same size, anchor and position as the game.
  // Presses can thus be switched off while the game stays visible, as during a spin.
  slotBonusArea_ = Node::create();
  slotBonusArea_->setName("slot_bonus_area");
  slotBonusArea_->setContentSize(slotBonus_->getContentSize());
  slotBonusArea_->setAnchorPoint(slotBonus_->getAnchorPoint());
  slotBonusArea_->setPosition(bonusAt);
  Util::cretaeMenuCustom(slotBonusArea_, [this](Node*) { menuSlotBonus(); }, 1.0f, nullptr, true, true);
  panel_->addChild(slotBonusArea_, -1);
  // Presses stay off until onTimerEnd reports that the countdown has run out.
  enableSlotBonusArea(false);

  timerPicture_ = picture("panel_timer.png");
  timerPicture_->setName("panel_timer");
  timerPicture_->setPosition(W / 2 + 4, H() - 972);
  timerPicture_->setCascadeOpacityEnabled(true);
  panel_->addChild(timerPicture_, -1);
  Size box = timerPicture_->getContentSize();
  for (int i = 0; i < 4; ++i) {
    // The digits start as 0 to match the zeros in digitValues_; onTimerTick redraws a digit when
    // its value differs from that array, so the two must agree.
    Sprite* digit = picture("0.png");
    digit->setName("digit" + std::to_string(i));
    digit->setPosition(box.width / 2 + kDigitDx[i], box.height / 2);
    timerPicture_->addChild(digit);
    digits_[i] = digit;
  }

  timer_ = CCFiniteTimer::create();
  timer_->setName("sbt");
  // The callbacks touch the digits, the timer picture and the slot-bonus nodes, which is why the
  // timer is built and prepared after them.
  wwFTConf conf;
  conf.key = "sbt";
  conf.hours = 1;
  conf.withBar = false;
  conf.formatter = [this](int64_t left) { onTimerTick(left); };
  conf.onStop = [this](int) { onTimerEnd(); };
  timer_->setPosition(timerPicture_->getPosition());
  panel_->addChild(timer_, -1);
  timer_->prepare(conf);
}

// Keeps the flag and the touch listeners in step. menuSlotBonus tests the flag itself, because it
// can also be called directly without a touch.
void Lobby::enableSlotBonusArea(bool on) {
  slotBonusAreaEnabled_ = on;
  EventDispatcher* events = Director::getInstance()->getEventDispatcher();
  if (on) events->resumeEventListenersForTarget(slotBonusArea_, false);
  else events->pauseEventListenersForTarget(slotBonusArea_, false);
}

// Shows a value at once or with a flip. The value is recorded before the animation ends, so the
// next tick compares with the digit being shown next and does not start the same flip again.
void Lobby::setDigit(int index, int value, bool flip) {
  Sprite* digit = digits_[index];
  digitValues_[index] = value;
  std::string frame = std::to_string(value) + ".png";
  // Captures the frame name by value because the flip calls this after setDigit has returned. If
  // the frame is not loaded, the digit keeps its old picture.
  auto apply = [frame](Node* n) {
    if (SpriteFrameCache::shared().getSpriteFrameByName(frame)) static_cast<Sprite*>(n)->setSpriteFrame(frame);
  };
  // A flip may still be running. The direct path resets scale and opacity for that reason, since a
  // stopped flip would leave the digit squashed and half faded.
  digit->stopAllActions();
  if (!flip) {
    digit->setScale(1);
    digit->setOpacity(255);
    apply(digit);
    return;
  }
  // For 0.3 seconds the digit turns over vertically while fading out; then the new frame is set
  // and scale and opacity return to normal in one step.
  digit->runAction(Sequence::create({Spawn::create({ScaleTo::create(0.3f, 1, -1), FadeOut::create(0.3f)}),
                                     CallFuncN::create([apply](Node* n) {
                                       apply(n);
                                       n->setScale(1);
                                       n->setOpacity(255);
                                     })}));
}

// Splits the remaining time into MM:SS digits, taking a negative time as 0. For 754 seconds, 754 /
// 60 gives 12 minutes and 754 % 60 gives 34 seconds, so the digits are 1, 2, 3 and 4. Unchanged
// digits are left alone, and the last one, which changes every second, is swapped without a flip.
void Lobby::onTimerTick(int64_t secondsLeft) {
  if (secondsLeft < 0) secondsLeft = 0;
  int minutes = static_cast<int>((secondsLeft % 3600) / 60), seconds = static_cast<int>(secondsLeft % 60);
  int values[4] = {minutes / 10, minutes % 10, seconds / 10, seconds % 10};
  for (int i = 0; i < 4; ++i)
    if (values[i] != digitValues_[i]) setDigit(i, values[i], i < 3);
}

// Swaps the countdown for the slot-bonus game. Running actions are stopped first so that a fade
// left over from the last prize does not work against the new one.
void Lobby::onTimerEnd() {
  enableSlotBonusArea(true);
  timerPicture_->stopAllActions();
  // Opacity goes back to 255 once the picture is hidden, so it is not left transparent for whoever
  // shows it next.
  timerPicture_->runAction(Sequence::create({FadeOut::create(0.3f), Hide::create(), CallFuncN::create([](Node* n) { n->setOpacity(255); })}));
  slotBonus_->stopAllActions();
  slotBonus_->setVisible(true);
  slotBonus_->setOpacity(0);
  slotBonus_->runAction(FadeIn::create(0.3f));
}

void Lobby::menuSlotBonus() {
  if (!slotBonusAreaEnabled_) return;
  Util::playEffect("button");
  enableSlotBonusArea(false);
  // The digits are drawn now: paid now, so that leaving before the report can neither lose the
  // prize nor offer the slot bonus again (a player would roll until a triple).
  std::optional<lobby::SlotBonusPrize> prize = lobby::spinSlotBonus(slotBonus_);
  if (prize) creditSlotBonus(prize->coins, prize->gems);
}

namespace {
int64_t countedPart(int64_t part, const char* what) {
  if (part >= 0) return part;
  log("lobby: slot-bonus prize has %lld %s; it counts as 0", static_cast<long long>(part), what);
  return 0;
}
}  // namespace

void Lobby::creditSlotBonus(int64_t coins, int64_t gems) {
  coins = countedPart(coins, "coins");
  gems = countedPart(gems, "gems");
  // The new period and the whole prize reach the disk in one flush: the period alone would lose
  // the prize to a kill, the prize alone would pay it again.
  timer_->stamp();
  enableSlotBonusArea(false);
  ledger()->addGems(gems, false, "slot bonus");
  ledger()->addChips(coins, true, "slot bonus");
  ledger()->pfSaveGameData({});
}

void Lobby::onSlotBonusPrize(int64_t coins, int64_t gems) {
  coins = std::max<int64_t>(coins, 0);
  gems = std::max<int64_t>(gems, 0);
  enableSlotBonusArea(false);
  slotBonus_->stopAllActions();
  slotBonus_->runAction(Sequence::create({FadeOut::create(0.3f), Hide::create()}));
  timerPicture_->stopAllActions();
  timerPicture_->setVisible(true);
  timerPicture_->setOpacity(0);
  timerPicture_->runAction(FadeIn::create(0.3f));
  Util::playEffect("sfx/sp_coins");
  float duration = 0;
  _sbFly(coins, gems, duration);
  runAction(Sequence::create({DelayTime::create(duration + 1.0f), CallFunc::create([this, coins] {
                                Util::playEffect(coins <= 99 ? "sfx/coins_get_short"
                                                 : coins <= 499 ? "sfx/coins_get_mid"
                                                                : "sfx/coins_get_long");
                                title_->updateData(true);
                              })}));
}

// The number of sprites is fixed and does not grow with the prize. When gems were won, four of the
// 30 sprites are gems and 26 are coins; otherwise 30 coins fly.
void Lobby::_sbFly(int64_t coins, int64_t gems, float& duration) {
  (void)coins;
  duration = 0;
  // The title layer is shifted up by Util::offsetY(), so the same shift turns a counter's position
  // into the lobby's own coordinates. Fixed positions serve when a counter is missing.
  auto target = [this](bool gem) {
    CCBMFontEx* counter = gem ? title_->getGemCounter() : title_->getCoinCounter();
    Vec2 at = counter ? counter->getPosition() : (gem ? Vec2(1241.5f, H() - 56.5f) : Vec2(669.5f, H() - 61.5f));
    return at + Vec2(0, Util::offsetY());
  };
  for (int i = 0; i < kFlightSprites; ++i) {
    bool gem = gems > 0 && (i == 5 || i == 10 || i == 15 || i == 20);
    Sprite* sprite = picture(gem ? "cg_type2.png" : "cg_type0.png");
    sprite->setName(gem ? "fly_gem" : "fly_coin");
    // Odd draws become negative, which spreads the starts to both sides of x 960: 418 starts at
    // 1378, and 417 becomes -417 and starts at 543. The two jump distances get their sign in the
    // same way.
    long a = lrand48() % 600;
    if (a % 2) a = -a;
    float u = static_cast<float>(drand48());
    float height = 200.0f + static_cast<float>(lrand48() % 100);
    long jx = lrand48() % 30;
    if (jx % 2) jx = -jx;
    long jy = lrand48() % 5;
    if (jy % 2) jy = -jy;
    Vec2 start(960.0f + static_cast<float>(a), H() - 1020);
    Vec2 jump(static_cast<float>(jx), static_cast<float>(jy));
    sprite->setVisible(false);
    sprite->setOpacity(0);
    sprite->setScale(0);
    sprite->setPosition(start);
    // z 9 keeps the flying sprites beneath the title and the panel.
    addChild(sprite, 9);
    // The path starts at start + jump, where JumpBy leaves the sprite; starting at start would
    // make it leap back.
    ActionInterval* flight = gem ? Util::flyPathGems(start + jump, target(true)) : Util::flyPathCoins(start + jump, target(false));
    // The sprites leave 0.02 seconds apart, so the last one (i = 29) waits 0.58 seconds, hops for
    // 0.3 and then flies.
    float delay = static_cast<float>(i) * 0.02f;
    auto* sequence = Sequence::create({DelayTime::create(delay), Show::create(),
                                       Spawn::create({FadeIn::create(0.06f), ScaleTo::create(0.1f, 1.0f + 0.5f * u),
                                                      JumpBy::create(0.3f, jump, height, 1)}),
                                       flight});
    duration = sequence->getDuration();
    sprite->runAction(sequence);
  }
}

// ---- Buttons ----------------------------------------------------------------------------------

void Lobby::menuSocial() {
  Util::playEffect("sfx/button");
  if (getChildByTag(kTagSocial)) return;
  Node* panel = lobby::createSocialPanel(title_->refresher(true));
  if (!panel) return;
  panel->setAnchorPoint({0.5f, 0});
  panel->setPosition(640, H() - 1056);
  panel->setTag(kTagSocial);
  addChild(panel, -1);
  lobby::showPanel(panel);
}

void Lobby::menuMoreCoins() {
  Util::playEffect("sfx/button");
  if (getChildByTag(kTagMoreCoins)) return;
  Node* panel = lobby::createMoreCoinsPanel(title_->refresher());
  if (!panel) return;
  panel->setAnchorPoint({0.5f, 0});
  panel->setPosition(1312, H() - 1056);
  panel->setTag(kTagMoreCoins);
  addChild(panel, -1);
  lobby::showPanel(panel);
}

void Lobby::menuGo() {
  Util::playEffect("sfx/button");
  // Mission ids start at 0, so an id above 9 means that missions 0 to 9, ten in all, lie behind
  // the player.
  if (TaskManger::getInstance()->getLastTask().taskId() > 9) {
    GoDialog* dialog = GoDialog::create();
    if (!dialog) return;
    dialog->goAndSpinCallback = [this](int machine) { onGoSpin(machine); };
    dialog->buyCallback = [this](int machine) { onGoBuy(machine); };
    addDialog(dialog);
    return;
  }
  Device::messageBox("Complete 10 missions to unlock it", kAPP_NAME);
}

// Out-of-range machine numbers are logged and ignored. The mission is stored before onGame, which
// in Lobby1 flushes the settings and leaves for the next scene.
void Lobby::onGoSpin(int machine) {
  if (machine < 1 || machine > missions::kMachineCount) {
    log("lobby: no machine %d to spin", machine);
    return;
  }
  int mission = game2task(machine);
  settings()->setIntegerForKey(keys::taskid, mission);
  onGame(mission);
}

void Lobby::onGoBuy(int machine) {
  if (machine < 1 || machine > missions::kMachineCount) {
    log("lobby: no machine %d to unlock", machine);
    return;
  }
  TaskManger* line = TaskManger::getInstance();
  // Already open: buying again would set an earlier mission as current and move the player back.
  if (line->getLastTask().taskId() >= game2task(machine)) {
    onGoSpin(machine);
    return;
  }
  int64_t price = game2gems(machine);
  if (ledger()->gems < price) {
    Util::playEffect("button_buy_gems");
    openStore(2);
    return;
  }
  Util::playEffect("buy");
  // The gems and the mission in one flush (the mission's): a kill between would lose the gems.
  ledger()->subGems(price, false, "machine unlock");
  ledger()->stageBalances();
  title_->updateData(true);
  Task before = line->getTask(game2task(machine) - 1);
  before.account = 0;
  line->setLastTask(before);
  onGoSpin(machine);
}

void Lobby::onKeyReleased(int keyCode, Event* event) {
  if (keyCode != 6) return;
  if (event) event->stopPropagation();
  if (kAPP_STORE == 202 && settings()->getIntegerForKey(keys::samsung, 0) != 0) {
    // Saved before exitGame, as in the quit dialog's callback below.
    ledger()->pfSaveGameData({});
    lobby::exitGame(0);
    return;
  }
  // While the quit dialog is open, further key presses do nothing.
  if (getChildByTag(kTagQuit)) return;
  QuitGameDialog* dialog = QuitGameDialog::create();
  if (!dialog) return;
  // Captures nothing and fetches the ledger afresh, so it does not depend on this lobby.
  dialog->quitCallback = [] {
    DataCenter::sharedCenter()->pfSaveGameData({});
    lobby::exitGame(0);
  };
  addDialog(dialog, kTagQuit);
}

// ---- Entry: advertisement and pop-ups -----------------------------------------------------

void Lobby::checkMissionAd() {
  // The finished mission is read once, then reset to -1 and flushed, so a later entry does not
  // count the same completion again, even after a kill.
  int finished = settings()->getIntegerForKey(keys::missionComplete, -1);
  if (finished != -1) {
    settings()->setIntegerForKey(keys::missionComplete, -1);
    settings()->flush();
  }
  long r = lrand48() % 100;
  // r runs from 0 to 99, so a rate of 50 accepts 0 to 49, a rate of 0 accepts nothing and 100
  // accepts every draw. finished > 0 leaves out both -1 and mission 0.
  if (r < settings()->getIntegerForKey(keys::missionad, 50) && finished > 0) {
    missionAd_ = true;
    FullAdPlayerBase::prepare("Level Complete");
  }
}

void Lobby::takePopupPlan() {
  // The conditions are taken once on entry and not asked again when a pop-up's turn comes.
  popups_[0] = Util::canCollectDailyBonus();
  popups_[1] = Util::canShowRateDialog();
  // No random number is drawn once the special sale has been bought, because && stops at the first
  // false part.
  popups_[2] = !settings()->getBoolForKey(keys::specialSaleBought().c_str(), false) &&
               lrand48() % 100 < settings()->getIntegerForKey(keys::bigsalerate, 50);
  popups_[3] = Util::canShowPromotion();
}

void Lobby::openPopup(int index) {
  DialogInterface* dialog = nullptr;
  switch (index) {
    case 0: {
      DailyBonusDialog* daily = DailyBonusDialog::create();
      if (daily) daily->setCollectCallBack(DailyBonusDialog::lobbyCollect(daily, [this] { title_->updateData(true); }));
      dialog = daily;
      break;
    }
    case 1:
      dialog = RatingDialog::create();
      break;
    case 2:
      dialog = BigSaleDialog::create();
      break;
    case 3:
      dialog = PromotionDialog::create();
      break;
    default:
      return;
  }
  // Without a dialog there is no dismiss hook to open the next one, so the chain ends here.
  if (!dialog) {
    log("lobby: pop-up %d could not be made; the chain stops", index);
    return;
  }
  dialog->setName(index == 0 ? "popup_daily" : index == 1 ? "popup_rating" : index == 2 ? "popup_bigsale" : "popup_promotion");
  // Looks one entry ahead and no further: with the plan {true, false, true, true}, closing pop-up
  // 0 opens nothing more.
  dialog->setDismissHook([this, index] {
    if (index + 1 < 4 && popups_[index + 1]) openPopup(index + 1);
  });
  addDialog(dialog);
}
