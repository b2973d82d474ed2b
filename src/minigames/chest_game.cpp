#include "minigames/chest_game.h"

#include <cstdlib>

#include "ads/ad_players.h"
#include "config/globals.h"
#include "config/setting_keys.h"
#include "data/data_center.h"
#include "data/user_default_sql.h"
#include "dialogs/store_dialog.h"
#include "dialogs/system_dialogs.h"
#include "minigames/chest_box.h"
#include "minigames/steering.h"
#include "minigames/support.h"
#include "minigames/title_seam.h"
#include "platform/actions.h"
#include "platform/director.h"
#include "platform/event.h"
#include "platform/event_dispatcher.h"
#include "platform/event_listener.h"
#include "platform/log.h"
#include "platform/progress_timer.h"
#include "platform/sprite.h"
#include "services/dispather.h"
#include "ui/bmfont_ex.h"
#include "ui/money_rain.h"
#include "ui/scene_table.h"
#include "ui/util.h"

using namespace engine;
using minigames::detail::picture;

namespace {

// One above the title bar's 10, so dialogs, prize cards and the money rain cover it.
constexpr int kDialogZ = 11;

UserDefaultSQL* settings() { return UserDefaultSQL::getInstance(); }
DataCenter* ledger() { return DataCenter::sharedCenter(); }
long nextDraw() { return lrand48(); }

}  // namespace

CGame* CGame::create() { return createAutoreleased<CGame>(); }

Scene* CGame::scene() {
  Scene* scene = Scene::create();
  auto* canvas = LayerColor::create({0, 0, 0, 0}, kFIXED_WIDTH, kFIXED_HEIGHT);
  canvas->setPosition({Util::offsetX(), Util::offsetY()});
  scene->addChild(canvas);
  if (CGame* game = CGame::create()) canvas->addChild(game);
  return scene;
}

bool CGame::init() {
  // 1. The layer; the keyboard.
  if (!Layer::init()) return false;
  auto* keyboard = EventListenerKeyboard::create();
  keyboard->onKeyReleased = [this](int code, Event* e) { onKeyReleased(code, e); };
  Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keyboard, this);
  // 2.
  Util::playBackMusic("bonus_bg", true);
  // 3.
  starCounter = settings()->getIntegerForKey(keys::starCounter, 0);
  // 20 is a legal stored value: a full bar stays until the next star.
  if (starCounter < 0 || starCounter > kStarCount) {
    log("chest game: stored star counter %d is outside 0 … 20; starting from 0", starCounter);
    starCounter = 0;
  }
  const float W = kFIXED_WIDTH, H = kFIXED_HEIGHT;
  // 4.
  Sprite* bg = picture("cg_bg.png");
  bg->setPosition({W / 2, H / 2});
  bg->setScale(Util::scale());
  addChild(bg);
  // 5.
  chestLayer = Layer::create();
  addChild(chestLayer);
  // 6.
  Sprite* titlePicture = picture("cg_title.png");
  titlePicture->setPosition({1066, H - 932.5f});
  addChild(titlePicture);
  // 7. The bar fills upward from the bottom.
  starBar = ProgressTimer::create(picture("cg_bar.png"));
  starBar->setType(ProgressTimer::Type::Bar);
  starBar->setMidpoint({0.5f, 0.0f});
  starBar->setBarChangeRate({0.0f, 1.0f});
  starBar->setAnchorPoint({0.5f, 0.0f});
  starBar->setPosition({90, H - 975});
  starBar->setPercentage(0);
  addChild(starBar);
  // 8.
  Sprite* barBg = picture("cg_bar_bg.png");
  barBg->setPosition({170, H - 527});
  addChild(barBg);
  // 9.
  ChestTitle::Callbacks callbacks;
  callbacks.buyCoins = [this] {
    Util::playEffect("button_buy_coins");
    openStore(1);
  };
  callbacks.buyGems = [this] {
    Util::playEffect("button_buy_gems");
    openStore(2);
  };
  callbacks.go = [this] {
    Util::playEffect("sfx/button");
    leave(false);
  };
  callbacks.options = [this] {
    Util::playEffect("sfx/button");
    if (OptionDialog* options = OptionDialog::create()) addChild(options, kDialogZ);
  };
  title = minigames::createTitle(0, std::move(callbacks));
  title->setPosition({0, Util::offsetY()});
  addChild(title, 10);
  // 10.
  starLabel = CCBMFontEx::create(0, "fnt_lastwin.fnt");
  if (starLabel) {
    starLabel->setPosition({190, H - 988});
    starLabel->setAnchorPoint({1.0f, 0.5f});
    starLabel->setScale(0.6f);
    addChild(starLabel);
  }
  // 11.
  updateData(false);
  dropChestbox();
  return true;
}

// Covers exits that do not pass through leave; after leave, nothing is owed and settle has no
// effect.
void CGame::onExit() {
  settle();
  Layer::onExit();
}

void CGame::openStore(int page) {
  StoreDialog* store = StoreDialog::create(page);
  if (!store) return;
  store->setUserDataChangeCallback([this] { title->updateData(true); });
  addChild(store, kDialogZ);
}

void CGame::updateData(bool animate) {
  title->updateData(animate);
  if (starLabel) starLabel->setString(std::to_string(starCounter));
  // The cast comes first to avoid integer division: 4 stars give 4 / 20 * 100 = 20 percent.
  float percent = static_cast<float>(starCounter) / kStarCount * 100.0f;
  // Ends an earlier ProgressTo, which would otherwise go on moving the bar against the new value.
  starBar->stopAllActions();
  if (animate) {
    starBar->runAction(ProgressTo::create(0.3f, percent));
  } else {
    starBar->setPercentage(percent);
  }
}

CCChestbox* CGame::currentChest() const { return dynamic_cast<CCChestbox*>(chestLayer->getChildByTag(kChestTag)); }

// The old chest is removed first so that one child at a time carries kChestTag, which currentChest
// relies on. Resetting phase_ to Closed forgets anything still pending, so a star must be counted
// before this runs; the animation chains call it as their last step.
void CGame::dropChestbox() {
  chestLayer->removeChildByTag(kChestTag);
  CCChestbox* chest = CCChestbox::create();
  if (!chest) return;
  chest->setCallback([this](Node* pressed) { menuChestbox(pressed); }, [this](Node* box) { onBoxOpened(box); });
  chest->setPosition({kFIXED_WIDTH / 2, kFIXED_HEIGHT});
  chest->setScale(0.6f);
  chest->setTag(kChestTag);
  chestLayer->addChild(chest);
  phase_ = Phase::Closed;
  chest->show();
}

void CGame::menuChestbox(Node*) {
  Util::playEffect("button");
  CCChestbox* chest = currentChest();
  if (!chest || chest->isOpened()) return;
  if (ledger()->gems >= minigames::kChestPrice) {
    Dispather::event("chestgame");
    ledger()->subGems(minigames::kChestPrice, false, "chest");
    decidePrize();
    ledger()->_save();  // the gems, the drawn prize and the counters together
    phase_ = Phase::Paid;
    updateData(true);
    chest->open();
  } else {
    Util::playEffect("buyitnow");
    openStore(2);
  }
}

int CGame::getType() {
  int t = settings()->getIntegerForKey(keys::cgameTrys, 0);
  if (t < 0) {
    log("chest game: stored chest count %d is negative; read as 0", t);
    t = 0;
  }
  // Stored by the caller's flush, with the prize it decides.
  if (t <= 4) settings()->setIntegerForKey(keys::cgameTrys, t + 1);
  return minigames::chestType(nextDraw, t);
}

void CGame::decidePrize() {
  decided_ = Decided{};
  decided_.type = getType();
  decided_.amount = minigames::chestAmount(nextDraw, decided_.type);
  if (decided_.type == minigames::kPrizeStar) {
    decided_.stars = (starCounter + 1) % (kStarCount + 1);
    minigames::Milestone prize = minigames::starMilestone(decided_.stars);
    decided_.starCoins = prize.coins;
    decided_.starGems = prize.gems;
    settings()->setIntegerForKey(keys::starCounter, decided_.stars);
    ledger()->holdWin(decided_.starCoins, "chest star", decided_.starGems);
  } else {
    const bool coins = decided_.type == minigames::kPrizeCoins;
    ledger()->holdWin(coins ? decided_.amount : 0, "chest", coins ? 0 : decided_.amount);
  }
}

int CGame::choosePrize(int64_t& amount) {
  const int type = decided_.type;
  amount = decided_.amount;
  if (type == minigames::kPrizeStar) {
    phase_ = Phase::StarPending;
    return type;
  }
  ledger()->releaseWin();  // the credit's flush clears the pending one
  if (type == minigames::kPrizeCoins) ledger()->addChips(amount, true, "chest");
  if (type == minigames::kPrizeGems) ledger()->addGems(amount, true, "chest");
  phase_ = Phase::Shown;
  ledger()->pfSaveGameData({});
  return type;
}

bool CGame::countStar(int64_t& coins, int64_t& gems) {
  if (phase_ != Phase::StarPending) return false;
  phase_ = Phase::Settled;
  starCounter = decided_.stars;
  coins = decided_.starCoins;
  gems = decided_.starGems;
  ledger()->releaseWin();
  if (gems > 0) ledger()->addGems(gems, false, "chest star");
  ledger()->addChips(coins, true, "chest star");
  return true;
}

// The order matters: choosePrize may turn Paid into StarPending, which countStar then books in the
// same call.
void CGame::settle() {
  if (phase_ == Phase::Paid) {
    int64_t amount = 0;
    choosePrize(amount);
  }
  int64_t coins = 0, gems = 0;
  countStar(coins, gems);
}

void CGame::onBoxOpened(Node*) {
  // Once settle has drawn the prize the phase is no longer Paid, and a late callback must not draw
  // again.
  if (phase_ != Phase::Paid) return;
  CCChestbox* chest = currentChest();
  int64_t amount = 0;
  int type = choosePrize(amount);
  // Indexed by prize type: 0 coins, 1 star, 2 gems.
  static const char* const kSounds[3] = {"coins_get_mid", "get_star", "get_gems"};
  Util::playEffect(kSounds[type]);

  const float W = kFIXED_WIDTH, H = kFIXED_HEIGHT;
  CCReward* card = CCReward::create();
  card->setPosition({W / 2, H / 2});
  card->prepare(type, amount);
  card->setScale(0);
  card->setOpacity(0);
  addChild(card, kDialogZ);
  updateData(true);

  std::vector<FiniteTimeAction*> steps{
      TargetedAction::create(card, Spawn::create({MoveTo::create(0.3f, {W / 2, H / 2 + 100}), ScaleTo::create(0.3f, 1.0f),
                                                  FadeTo::create(0.3f, 255)})),
      DelayTime::create(2.0f),
  };
  if (type == minigames::kPrizeStar) {
    steps.push_back(CallFunc::create([this, card] { onGetStar(card); }));
  } else {
    Vec2 counter = type == minigames::kPrizeCoins ? title->coinCounterPosition() : title->gemCounterPosition();
    // The title was placed at this vertical offset in init, so its counter's position is shifted
    // to match this layer.
    counter.y += Util::offsetY();
    RefPtr<CCChestbox> box(chest);
    steps.push_back(CallFunc::create([card, counter, box] {
      card->runAction(Sequence::create(
          {Spawn::create({ScaleTo::create(0.3f, 0.1f), MoveTo::create(0.3f, counter)}), RemoveSelf::create()}));
      if (box) box->dismiss(1.0f);
    }));
    // Leaves time for the old chest: dismiss waits 1.0 s and moves for 0.5 s, so it is gone 0.5 s
    // before the next drop.
    steps.push_back(DelayTime::create(2.0f));
    steps.push_back(CallFunc::create([this] { dropChestbox(); }));
  }
  runAction(Sequence::create(steps));
}

// The star is counted when its card reaches the bar, so the bar moves at that moment; settle
// covers leaving earlier. RemoveSelf also ends the endless rotation.
void CGame::onGetStar(CCReward* card) {
  RefPtr<CCChestbox> chest(currentChest());
  card->runAction(RepeatForever::create(RotateBy::create(3.0f, 360.0f)));
  card->runAction(Sequence::create({
      Spawn::create({MoveTo::create(0.3f, {103.5f, kFIXED_HEIGHT - 1092}), ScaleTo::create(0.3f, 0.3f)}),
      CallFunc::create([this, chest] {
        checkStarNumb();
        if (chest) chest->dismiss(0);
      }),
      RemoveSelf::create(),
  }));
}

// Without a milestone the next chest comes after 1 s; with one, after 1 + 3 + 0.3 + 1 = 5.3 s,
// while the prize that countStar has already credited is shown.
void CGame::checkStarNumb() {
  int64_t coins = 0, gems = 0;
  countStar(coins, gems);
  updateData(true);
  if (coins == 0 && gems == 0) {
    runAction(Sequence::create({DelayTime::create(1.0f), CallFunc::create([this] { dropChestbox(); })}));
    return;
  }
  const float W = kFIXED_WIDTH, H = kFIXED_HEIGHT;
  CCReward* card = CCReward::create();
  card->setPosition({W / 2, H / 2});
  card->prepare(coins > 0 ? minigames::kPrizeCoins : minigames::kPrizeGems, coins > 0 ? coins : gems);
  card->setVisible(false);
  addChild(card, kDialogZ);
  Node* scene = Director::getInstance()->getRunningScene();
  // Without a running scene, a pause of the same 3 s keeps the timing of the chain.
  FiniteTimeAction* shake = scene ? static_cast<FiniteTimeAction*>(TargetedAction::create(scene, Shake::create(3.0f, 10.0f, 10.0f, 0.001f)))
                                  : DelayTime::create(3.0f);
  runAction(Sequence::create({
      DelayTime::create(1.0f),
      TargetedAction::create(card, Show::create()),
      CallFunc::create([this] {
        if (MoneyRain* rain = MoneyRain::create()) {
          addChild(rain, kDialogZ);
          rain->autoDismiss(3.0f);
        }
        Util::playEffect("sfx/win");
      }),
      shake,
      TargetedAction::create(card, FadeTo::create(0.3f, 0)),
      TargetedAction::create(card, RemoveSelf::create()),
      DelayTime::create(1.0f),
      CallFunc::create([this] { dropChestbox(); }),
  }));
}

// If the lobby scene cannot be opened, the round simply goes on unsettled; otherwise what is owed
// is booked before the scene is replaced.
void CGame::leave(bool fromBackKey) {
  if (fromBackKey) settings()->setIntegerForKey(keys::lobbyid, 1);
  Scene* lobby = scenes::open(scenes::Opener::LoadingLobby);
  if (!lobby) return;
  settle();
  Director::getInstance()->replaceScene(lobby);
}

void CGame::onKeyReleased(int keyCode, Event* event) {
  if (keyCode != kKeyBack) return;
  leave(true);
  if (event) event->stopPropagation();
}
