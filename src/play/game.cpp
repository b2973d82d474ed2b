#include "play/game.h"

#include <json/value.h>

#include <cstdlib>

#include "config/globals.h"
#include "config/setting_keys.h"
#include "data/data_center.h"
#include "data/user_default_sql.h"
#include "missions/mission_dialog.h"
#include "missions/missiong_status.h"
#include "missions/task_manger.h"
#include "play/booster.h"
#include "play/celebrations/celebrations.h"
#include "play/seams.h"
#include "play/soh.h"
#include "play/spin_button.h"
#include "platform/actions.h"
#include "platform/director.h"
#include "platform/event_dispatcher.h"
#include "platform/label.h"
#include "platform/log.h"
#include "platform/media/particle_system.h"
#include "platform/sprite.h"
#include "reels/drop_down.h"
#include "reels/machine_looks.h"
#include "reels/roll_down.h"
#include "reels/slot_machine.h"
#include "services/dispather.h"
#include "slot/machines.h"
#include "ui/bmfont_ex.h"
#include "ui/dialog_interface.h"
#include "ui/menu_item_ex.h"
#include "ui/scene_table.h"
#include "ui/util.h"

using ::engine::Action;
using ::engine::CallFunc;
using ::engine::DelayTime;
using ::engine::Node;
using ::engine::Ref;
using ::engine::Sequence;
using ::engine::Sprite;
using ::engine::Vec2;

namespace {

float W() { return kFIXED_WIDTH; }
float H() { return kFIXED_HEIGHT; }
UserDefaultSQL* settings() { return UserDefaultSQL::getInstance(); }

// Numbers start at 0 without padding: ("idlespin/idlespin", 19) gives idlespin0.png to
// idlespin18.png in that folder.
std::vector<std::string> numberedPictures(const std::string& prefix, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(prefix + std::to_string(i) + ".png");
  return names;
}

// The audit's name for a spin's win: a free spin's, a cascade's (all its steps), a line win's.
const char* winReason(int spinType, int style) {
  // The free spin is tested first, so a free spin on a cascade machine is booked as "free spin"
  // too.
  if (spinType == 3) return "free spin";
  return style == 2 ? "cascade step" : "line win";
}

}  // namespace

// ---- creation ---------------------------------------------------------------------------

bool Game::init() {
  if (!Layer::init()) return false;
  // 1. Music off; the back key.
  Util::stopBackMusic();
  auto* keyboard = ::engine::EventListenerKeyboard::create();
  keyboard->onKeyReleased = [this](int code, ::engine::Event* e) { onKeyReleased(code, e); };
  ::engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keyboard, this);

  // 2. Ledger, missions, money.
  ledger = DataCenter::sharedCenter();
  missions = TaskManger::getInstance();
  booster = 0;
  // Starts at the highest bet allowed; maxBetIndex asks the two singletons itself and does not use
  // the fields set here.
  betIndex = maxBetIndex();
  spinWin = freeSpinWin = 0;
  freeSpinsLeft = 0;
  bonusPending = stopAutoRequested = false;

  // 3. Background.
  if (Sprite* background = Sprite::create(bg())) {
    background->setScale(Util::scale());
    background->setPosition(W() / 2, H() / 2);
    background->setName("bg");
    addChild(background);
  }
  // 4. Fireflies.
  for (float x : {0.2f, 0.8f}) {
    auto* flies = ::engine::ParticleSystem::create("psx_firefly.plist");
    flies->setPosition(x * W(), 0.5f * H());
    flies->setPosVar({0.2f * W(), 0.5f * H()});
    flies->setName("fireflies");
    addChild(flies);
  }
  // 5. Top layer: the machine layer and the title bar.
  topLayer_ = Node::create();
  topLayer_->setPosition(Util::offsetX(), -Util::offsetY());
  topLayer_->setName("top");
  addChild(topLayer_);
  machineLayer_ = Node::create();
  machineLayer_->setName("machine");
  topLayer_->addChild(machineLayer_);
  play::TitleCallbacks titleCallbacks;
  titleCallbacks.home = [this] { menuHome(nullptr); };
  titleCallbacks.buyCoins = [this] {
    Util::playEffect("button_buy_coins");
    openStore(1);
  };
  titleCallbacks.boost = [this] { openBoostDialog(); };
  titleCallbacks.paytable = [this] {
    Util::playEffect("sfx/button");
    if (Node* table = play::createPaytable(settings()->getIntegerForKey(keys::gameid, 1))) addChild(table, kDialogZ);
  };
  title_ = play::createTitle(1, titleCallbacks);
  if (title_) topLayer_->addChild(title_, 10);

  // 6. Bottom panel.
  bottomLayer_ = Node::create();
  bottomLayer_->setPosition(Util::offsetX(), -Util::offsetY());
  bottomLayer_->setName("bottom");
  addChild(bottomLayer_, 10);
  if (Sprite* panel = Sprite::create("game_panel_bg.png")) {
    // Places in the panel are written as distances from the top of the design screen; H() - y
    // turns them into the upward y used here.
    panel->setPosition(960, H() - 981);
    bottomLayer_->addChild(panel);
  }
  missionPanel_ = MissiongStatus::create();
  missionPanel_->setPosition(1067, H() - 996);
  bottomLayer_->addChild(missionPanel_);
  betDown_ = Util::cretaeMenuCustom("btn_subbet.png", [this](Node* n) { menuDecBet(n); }, 1.5f);
  if (betDown_) {
    betDown_->setPosition(386, H() - 1035.5f);
    betDown_->setName("btn_subbet");
    bottomLayer_->addChild(betDown_);
  }
  betUp_ = Util::cretaeMenuCustom("btn_addbet.png", [this](Node* n) { menuIncBet(n); }, 1.5f);
  if (betUp_) {
    betUp_->setPosition(694, H() - 1035.5f);
    betUp_->setName("btn_addbet");
    bottomLayer_->addChild(betUp_);
  }
  totalBetLabel_ = CCBMFontEx::create(0, "fnt_totalbet.fnt");
  totalBetLabel_->setPosition(545, Util::isSD() ? H() - 1000 : H() - 1030);
  totalBetLabel_->setName("totalbet");
  bottomLayer_->addChild(totalBetLabel_);
  winLabel_ = CCBMFontEx::create(0, "fnt_lastwin.fnt");
  winLabel_->setScale(0.8f);
  winLabel_->setPosition(530, Util::isSD() ? H() - 950 : H() - 955);
  winLabel_->setName("lastwin");
  bottomLayer_->addChild(winLabel_);
  boosterLabel_ = ::engine::Label::createWithSystemFont("", "Arial", 30);
  boosterLabel_->setAnchorPoint({1, 0.5f});
  boosterLabel_->setPosition(730, H() - 950);
  boosterLabel_->setName("booster");
  bottomLayer_->addChild(boosterLabel_);

  // 7. Spin button.
  spin_ = CCSpin::create();
  wwCCSpinConf spinConf;
  spinConf.normalPicture = "spin_normal.png";
  spinConf.autoPicture = "spin_auto.png";
  spinConf.stopPicture = "spin_normal.png";
  spinConf.freePicture = "spin_free.png";
  spinConf.counterFont = "fnt_lastwin.fnt";
  spinConf.fromSpriteFrames = false;
  spinConf.hasStopButton = true;
  spinConf.onSpin = [this](Ref* s) { menuSpinNor(s); };
  spinConf.onSpinLong = [this](Ref* s) { menuSpinNorLong(s); };
  spinConf.onLongTouchBegins = [this](Ref* s) { onLongTouchBegins(s); };
  spinConf.onAuto = [this](Ref* s) { menuSpinAuto(s); };
  spinConf.onStop = [this](Ref* s) { menuSpinStop(s); };
  // Fatal for the screen: the code below and the spin handlers use spin_ without a null test,
  // unlike the bet buttons, which may be missing.
  if (!spin_->prepare(spinConf)) {
    ::engine::log("game %d: the spin button cannot be made", gameID());
    return false;
  }
  spin_->setPosition(1527, H() - 994);
  spin_->setName("spin");
  bottomLayer_->addChild(spin_);
  const ::engine::Size spinSize = spin_->getContentSize();
  if (spin_->getCounter()) spin_->getCounter()->setPosition(spinSize.width / 3 - 15, spinSize.height / 4 + 40);

  // 8. Idle animation on the normal button.
  idleSpin_ = Util::createSpriteWithAnimation(numberedPictures("idlespin/idlespin", 19), false, 0.06f, true);
  // A missing animation is tolerated, but _checkSpinEffect also reads its visibility to tell
  // whether the player is idle.
  if (idleSpin_) {
    idleSpin_->setTag(kIdleSpinTag);
    const ::engine::Size n = spin_->getNormalButton()->getContentSize();
    idleSpin_->setPosition(n.width / 2, n.height / 2);
    spin_->getNormalButton()->addChild(idleSpin_);
  }
  schedule([this](float dt) { _checkNorSpinButtonSelected(dt); }, 0.1f, "check_idlespin_status");

  // 9. The spin-over node.
  soh_ = CCSOH::create([this](SOHEvent* e) { onSOH(e); });
  addChild(soh_);

  // 10. The mission.
  settings()->setBoolForKey(keys::showTaskOver, false);
  const int taskid = settings()->getIntegerForKey(keys::taskid, 0);
  // Done before the machine is built, because _prepareSM reads task for the symbol to collect and
  // for the length of the opening wait.
  tasksOver_ = missions->isTasksOver(taskid, task);

  // 11. Paylines, then the machine.
  paylines();
  prepare();
  if (!machine) {
    ::engine::log("game %d: no machine view", gameID());
    return false;
  }

  // 12. The mission panel or dialog.
  if (tasksOver_) {
    // With no mission left the panel is filled at once; otherwise the mission dialog fills it when
    // it closes.
    missionPanel_->fill(task, false);
  } else {
    task.onOver = [this] { onTaskOver(); };
    _showMissionDialog();
  }
  // 13.
  settings()->setBoolForKey(keys::backFromBonus, false);
  return true;
}

void Game::onEnter() {
  Layer::onEnter();
  updataData();
  if (settings()->getBoolForKey(keys::backFromBonus, false)) Util::playEffect("coins_get_long");
  if (bonusPushed_) {
    // Back from the bonus game.
    bonusPushed_ = false;
    bonusOver();
  }
  const float s = Util::scale();
  if (s > 1.185185f || std::abs(s - 1.185185f) <= 0.001f) {
    Json::Value p(Json::objectValue);
    p["location"] = 0;
    Dispather::send("showAdMobBanner", p);
  }
}

// The hide request goes out whatever the scale, using the same location 0 as the show request in
// onEnter.
void Game::onExit() {
  Json::Value p(Json::objectValue);
  p["location"] = 0;
  Dispather::send("hideAdMobBanner", p);
  Layer::onExit();
}

// Feeds the line set into engine.parser; init calls this ahead of prepare(), so the lines are
// there when the machine is given the engine.
void Game::paylines() {
  for (std::string_view line : zanvik::drop_down_paylines()) zanvik::parser::prepare_paylines(engine.parser, line);
}

// ---- the machine's configuration --------------------------------------------------------

int Game::collectionCode() {
  // 0 means "no collection", which is unambiguous because valid codes start at 1; _prepareSM uses
  // the result directly as a condition. Type 4 is the mission that collects a symbol, and a
  // mission with nothing left to count gives 0.
  if (task.account <= 0 || task.type != 4) return 0;
  const int64_t code = Util::atollEx(task.extra);
  // A code outside the ordinary symbols and the wild would take over the scatter or bonus
  // callback (or not fit an int): no collection then.
  if (code < 1 || code > 10) {
    ::engine::log("game %d: mission %s names the symbol \"%s\", not 1 … 10; nothing is collected", gameID(),
                  task.key.c_str(), task.extra.c_str());
    return 0;
  }
  return static_cast<int>(code);
}

// Fills the engine's spinner and parser from the machine's tables, builds the view's configuration
// with the callbacks into this class, then creates the view. For an unknown id it returns early
// and leaves machine unset, which init reports as a failure.
void Game::_prepareSM() {
  const int id = gameID();
  reels::loadMachineSheets(id);
  const zanvik::machine_info* m = zanvik::find_machine(id);
  if (!m) return;
  zanvik::spinner::prepare(engine.spinner, m->codes, m->types, m->pcs, m->weights, m->rows, m->reels);
  for (const auto& rule : zanvik::kSpecialLimits) zanvik::spinner::prepare_specials_limits(engine.spinner, rule.code, rule.value);
  for (const auto& rule : zanvik::kSpecialChances) zanvik::spinner::prepare_specials_posibis(engine.spinner, rule.code, rule.value);
  for (const auto& rule : m->combs) zanvik::parser::prepare_combs(engine.parser, rule.code, rule.type, rule.counts, rule.multiples);
  for (const auto& rule : zanvik::kWindowCombs) {
    zanvik::parser::prepare_wicombs(engine.parser, rule.code, rule.type, rule.counts, rule.multiples);
  }
  const int collect = collectionCode();
  // Registers the mission's symbol as a window combination, so that the view reports its symbols
  // to onMatchCollections just as it reports scatters and bonuses.
  if (collect) {
    zanvik::parser::prepare_wicombs(engine.parser, collect, zanvik::kCollectionType, zanvik::kCollectionCounts,
                                    zanvik::kCollectionMultiples);
  }

  zanvik::wwMachineConf conf;
  reels::fillMachineConf(id, conf);
  conf.gap = 5;
  // Rows and reels come from the spinner, so spinner::prepare has to run before this point.
  conf.rows = engine.spinner.rows;
  conf.reel_count = engine.spinner.reels;
  conf.debug = conf.debug_reel_rect = conf.debug_symbol_code = conf.debug_symbol_rect = false;
  conf.on_spin_over = [this](const zanvik::wwResultConf& r) { onSpinOver(r); };
  // Cascade machines (style 2) gather their win step by step in onRoundOver; style 1 takes the
  // whole payout in onSpinOver. Binding this for style 1 as well would be pointless, since
  // onSpinOver overwrites spinWin there.
  if (styleType() == 2) conf.on_round_over = [this](int step, const zanvik::result& r) { onRoundOver(step, r); };
  // Codes 1 to 10 get the flip effect; 11 (scatter) and 12 (bonus) are handled as window
  // combinations below.
  for (int code = 1; code <= 10; ++code) conf.symbol_callbacks[code] = [this](void* s) { onSymbol(s); };
  bindSymbolEffects(conf);
  // Drops whatever the earlier steps put in, so that the scatter, bonus and collection handlers
  // below are the full set.
  conf.wicomb_callbacks.clear();
  conf.wicomb_callbacks[11] = [this](const std::vector<void*>& s) { onMatchScatters(s); };
  conf.wicomb_callbacks[12] = [this](const std::vector<void*>& s) { onMatchBonus(s); };
  if (collect) conf.wicomb_callbacks[collect] = [this](const std::vector<void*>& s) { onMatchCollections(s); };

  machine = reels::createMachineView(id);
  if (!machine) return;
  machine->prepare(engine, conf);
  machineLayer_->addChild(machine);

  // A cascade machine opens with its symbols hidden and lets a reveal spin bring them in, while a
  // modal holds back touches. With a mission the modal stays 4 + 5 = 9 s, without one 5 s; the 4 s
  // wait outlasts the 3 s after which _showMissionDialog calls start on its dialog.
  if (styleType() == 2) {
    for (zanvik::CCReel* reel : machine->reelViews()) {
      for (zanvik::CCSymbol* view : reel->views) view->setVisible(false);
    }
    DialogModal* blocker = DialogModal::create();
    blocker->setName("opening");
    addChild(blocker, kDialogZ);
    const float wait = task.account > 0 ? 4.0f : 0.0f;
    blocker->runAction(Sequence::create({DelayTime::create(wait), CallFunc::create([this] {
                                           zanvik::wwSpinConf reveal;
                                           reveal.request = {1, 1, 1, false, {}};
                                           // The first value is the bet: 0 marks the reveal, and
                                           // the match, round and spin-over handlers test it so
                                           // that no win, free spins or bonus game can come of it.
                                           reveal.engine_conf = {0, 1, 1, false, {}};
                                           machine->spin(reveal);
                                         }),
                                         DelayTime::create(5.0f), ::engine::RemoveSelf::create()}));
  }
}

// Called after the symbol callbacks are bound and before wicomb_callbacks is cleared, so a change
// to the former here stands while a change to the latter is lost.
void Game::bindSymbolEffects(zanvik::wwMachineConf& conf) { conf.on_circle = nullptr; }

// _prepareSM is passed as a callback, so the frame builder decides at which point the machine view
// is added to machineLayer_.
void Game::buildFrame() {
  reels::buildMachineFrame(machineLayer_, gameID(), [this] { _prepareSM(); });
}

// ---- money ------------------------------------------------------------------------------

int Game::maxBetIndex() const {
  // The limit hangs on the last task's id and is asked for anew on each call, so it can move while
  // betIndex stays as it was.
  return DataCenter::sharedCenter()->getMaxBetIndex(TaskManger::getInstance()->getLastTask().taskId());
}

// The const_cast is there because styleType() is not a const method.
int64_t Game::betPerLine() const { return ledger->getBet(betIndex, const_cast<Game*>(this)->styleType()); }

// The bet is kept per line; 20 lines at 50 make a total of 1000.
int64_t Game::totalBet() const { return lineCount() * betPerLine(); }

void Game::updataData() {
  totalBetLabel_->update2Value(seriesBet_ > 0 ? lineCount() * seriesBet_ : totalBet(), false);
  if (spinWin != winLabel_->getTargetValue() && spinWin != 0) Util::playEffect("spin_win");
  winLabel_->update2Value(spinWin, spinWin != 0);
  play::updateTitle(title_, true);
}

void Game::menuIncBet(Ref*) {
  Util::playEffect("sfx/button");
  if (seriesBet_ == 0 && betIndex < maxBetIndex()) {
    ++betIndex;
    updataData();
  }
}

void Game::menuDecBet(Ref*) {
  Util::playEffect("sfx/button");
  if (seriesBet_ == 0 && betIndex > 0 && maxBetIndex() - betIndex <= 2) {
    --betIndex;
    updataData();
  }
}

// Change the booster through here, so that the label follows the field. The number is also the
// price in gems that afterSpin takes for each paid spin.
void Game::setBooster(int n) {
  booster = n;
  play::showBooster(boosterLabel_, n);
}

// ---- spinning ---------------------------------------------------------------------------

void Game::menuSpinNor(Ref*) {
  Util::playEffect("sfx/button");
  // The spin types are 1 for a single spin, 2 for an automatic one and 3 for a free one.
  checkAndSpin(1, 0);
}

// Just a request: the running spin goes on, and onSpinOver passes the flag to soh_ as stopAuto.
void Game::menuSpinAuto(Ref*) { stopAutoRequested = true; }

void Game::menuSpinNorLong(Ref*) {
  Util::playEffect("active_auto");
  // Clears a stop request left from an earlier run, which would otherwise be passed on when this
  // run's first spin ends.
  stopAutoRequested = false;
  checkAndSpin(2, 0);
}

void Game::onLongTouchBegins(Ref* sender) {
  auto* node = dynamic_cast<Node*>(sender);
  if (!node) return;
  if (Sprite* hold = Util::createSpriteWithAnimation(numberedPictures("longspin/longspin", 10), false, 0.06f, false)) {
    hold->setPosition(node->getContentSize().width / 2, node->getContentSize().height / 2);
    node->addChild(hold);
  }
}

void Game::menuSpinStop(Ref*) {
  Util::playEffect("sfx/button");
  // Touches neither money nor buttons; both are settled in onSpinOver.
  if (machine) machine->stop();
}

// Returns true when the spin must be refused for lack of chips. A free spin costs nothing, so it
// is not refused, but it switches the booster off.
bool Game::beforeSpin(zanvik::wwSpinConf& conf) {
  if (conf.request.spin_type == 3) {
    setBooster(0);
    return false;
  }
  // Too few gems do not stop the spin: the booster is dropped and the spin goes on without it.
  if (ledger->gems < booster) setBooster(0);
  // Having exactly the total is enough: 20 lines at 50 need 1000 chips, so 1000 passes and 999 is
  // refused.
  return ledger->chips < lineCount() * conf.request.bet;
}

// Charges a spin the machine has accepted; checkAndSpin calls it after machine->spin, so a refused
// spin costs nothing. Chips go by the total bet, but experience grows by the bet per line.
void Game::afterSpin(zanvik::wwSpinConf conf) {
  if (conf.request.spin_type == 3) return;
  ledger->subChips(lineCount() * conf.request.bet, false, "bet");
  ledger->subGems(booster, false, "booster");
  ledger->addXp(conf.request.bet, false, "bet");
}

void Game::checkAndSpin(int type, float) {
  if (leaving_ || !machine) return;
  zanvik::wwSpinConf conf;
  conf.request = {type == 3 && seriesBet_ > 0 ? seriesBet_ : betPerLine(), type, 1, false, {}};
  conf.engine_conf = {1, 1, 1, false, {}};
  if (beforeSpin(conf)) {
    spin_->change2Status(1);
    Util::playEffect("no_money");
    Util::playEffect("button_buy_coins");
    openStore(1);
    return;
  }
  conf.engine_conf.bet = conf.request.bet;
  conf.engine_conf.spin_type = type;
  const int level = ledger->getLevel();
  const long d = level <= 3 ? 4 : (level <= 9 ? 5 : 6);
  conf.engine_conf.with_specials = lrand48() % d == 1;
  if (!forcedOnce_.empty()) conf.engine_conf.forced = std::move(forcedOnce_);
  forcedOnce_.clear();
  if (type == 3) {
    conf.engine_conf.forced.clear();
    conf.engine_conf.with_specials = false;
  }
  zanvik::wwSpinConf copy = conf;
  if (machine->spin(copy) != 0) {
    spin_->change2Status(1);
    return;
  }
  spinTotalBet_ = lineCount() * copy.request.bet;
  spinMultiplier_ = multiplier();
  if (type != 3) {
    _playSpinEffect();
    if (Node* boost = play::titleBoostButton(title_)) Util::disableButton(boost, true);
    if (betDown_) Util::disableButton(betDown_, true);
    if (betUp_) Util::disableButton(betUp_, true);
  }
  spinWin = 0;
  afterSpin(copy);
  // The engine has decided the whole result: the debit and the win are saved together now, so
  // a kill at any moment of the spin leaves its outcome, neither the bet back nor the win lost.
  ledger->holdWin(spinMultiplier_ * decidedPayout(), winReason(copy.request.spin_type, styleType()));
  ledger->_save();
  updataData();
  Dispather::event("totalspin");
}

void Game::_playSpinEffect() {
  // Music that is already playing, from an earlier spin for instance, is left to run on. The piece
  // is not looped: a timer of its length decides whether it plays again.
  if (Util::isBackMusicPlaying()) return;
  Util::playBackMusic(musicStringOfSpin(), false);
  scheduleOnce([this](float) { _checkSpinEffect(); }, musicDurationOfSpin(), "check_spin_effect");
}

void Game::_checkSpinEffect() {
  // The music is allowed to end when the spin button is idle or free spins are left; otherwise the
  // piece starts again and this check is set for its next end.
  if ((idleSpin_ && idleSpin_->isVisible()) || freeSpinsLeft > 0) return;
  Util::playBackMusic(musicStringOfSpin(), false);
  scheduleOnce([this](float) { _checkSpinEffect(); }, musicDurationOfSpin(), "check_spin_effect");
}

void Game::_checkNorSpinButtonSelected(float) {
  if (!idleSpin_ || !spin_->getNormalButton()) return;
  auto* normal = spin_->getNormalButton();
  // Shown while the normal button can be pressed and is not held down. As this is polled, it can
  // lag by up to 0.1 s.
  idleSpin_->setVisible(normal->isVisible() && normal->isEnabled() && !normal->isSelected());
}

// ---- what the view reports --------------------------------------------------------------

Vec2 Game::toScene(void* symbolView) const {
  // Goes from the symbol's parent to world space and from there into this node's space. A null or
  // detached symbol gives the default position.
  auto* view = static_cast<Node*>(symbolView);
  if (!view || !view->getParent()) return {};
  return convertToNodeSpace(view->getParent()->convertToWorldSpace(view->getPosition()));
}

void Game::onMatchScatters(const std::vector<void*>& symbols) {
  if (machine->request.engine_conf.bet == 0) return;
  // The bet buttons come back before the series starts: it keeps the bet of the spin that won it.
  if (seriesBet_ == 0) seriesBet_ = machine->request.request.bet;
  freeSpinsLeft = 10;
  freeSpinWin = 0;
  showScattersEffect(symbols);
}

void Game::showScattersEffect(const std::vector<void*>& symbols) { reels::showScattersGlow(symbols); }

void Game::showBonusEffect(const std::vector<void*>&) {}

void Game::onMatchBonus(const std::vector<void*>& symbols) {
  // The reveal spin opens no bonus game.
  if (machine->request.engine_conf.bet == 0) return;
  // Remembered until the spin ends: onSpinOver passes the flag to soh_, and the SHOW_BONUSGAME
  // event clears it.
  bonusPending = true;
  // The bet is kept as it was for this spin, since the player can change it before showBonusGame
  // stores it.
  bonusTotalBet_ = lineCount() * machine->request.request.bet;
  bonusPictures.clear();
  bonusPositions.clear();
  for (void* s : symbols) {
    // Pictures and positions are filled in pairs: entry i of one belongs to entry i of the other.
    bonusPictures.push_back("s" + std::to_string(gameID()) + "-bonus.png");
    bonusPositions.push_back(toScene(s));
  }
  showBonusEffect(symbols);
}

// Purely the show: copies of the symbols fly to the mission panel, while the counting happens in
// _processTask. Free spins are left out in both places.
void Game::onMatchCollections(const std::vector<void*>& symbols) {
  if (machine->request.engine_conf.spin_type == 3 || machine->request.engine_conf.bet == 0) return;
  Node* icon = missionPanel_->getIcon();
  // The fliers become children of this node, so the icon's centre is converted from the panel's
  // space into this one.
  const Vec2 target = convertToNodeSpace(missionPanel_->convertToWorldSpace(missionPanel_->getIconCenter()));
  const float iconScale = icon ? icon->getScale() : 1.0f;
  const std::string picture = MissiongStatus::collectFrameName(gameID(), task.extra);
  for (void* s : symbols) {
    const Vec2 at = toScene(s);
    Sprite* glow = Util::create(picture, true);
    Sprite* flier = Util::create(picture, true);
    if (!glow || !flier) continue;
    glow->setBlendFunc(::engine::BlendFunc::additive());
    glow->setPosition(at);
    addChild(glow, 10);
    glow->runAction(Sequence::create({::engine::Spawn::create({::engine::ScaleTo::create(0.6f, 1.2f),
                                                               ::engine::FadeTo::create(0.6f, 0)}),
                                      ::engine::RemoveSelf::create()}));
    flier->setPosition(at);
    addChild(flier, 10);
    // Waits 0.1 s, flies 0.6 s while scaling to the icon's size, and fades in 0.1 s, so a flier is
    // gone after 0.8 s.
    flier->runAction(Sequence::create(
        {DelayTime::create(0.1f),
         ::engine::Spawn::create({::engine::MoveTo::create(0.6f, target), ::engine::ScaleTo::create(0.6f, iconScale)}),
         ::engine::FadeTo::create(0.1f, 0), ::engine::RemoveSelf::create()}));
  }
  // One sound for the whole group, timed with the moment the fliers set off.
  runAction(Sequence::create({DelayTime::create(0.1f), CallFunc::create([] { Util::playEffect("mission_go"); })}));
}

void Game::onSymbol(void* symbol) { reels::onSymbolFlip(symbol); }

// Adds up a cascade's win, one step at a time. With multiplier 2, steps paying 40, 0 and 60 bring
// spinWin to 80, 80 and 200. The chips themselves are credited once, in onSpinOver.
void Game::onRoundOver(int, const zanvik::result& r) {
  if (machine->request.engine_conf.bet == 0) return;
  spinWin += spinMultiplier_ * r.payout;
  updataData();
}

void Game::onSpinOver(const zanvik::wwResultConf& r) {
  if (leaving_) return;
  if (r.engine_conf.bet == 0) {
    spin_->change2Status(1);
    return;
  }
  lastResult_ = r;
  hasLastResult_ = true;
  if (styleType() == 1) spinWin = spinMultiplier_ * r.spin_result.payout;
  ledger->releaseWin();  // the credit's flush clears what the spin's start saved
  ledger->addChips(spinWin, true, winReason(r.request.spin_type, styleType()));
  updataData();
  if (r.request.spin_type == 3) freeSpinWin += spinWin;
  if (spinWin > 0) Dispather::event("totalwin");
  _processTask(r);
  if (Node* boost = play::titleBoostButton(title_)) Util::enableButton(boost);
  if (betDown_) Util::enableButton(betDown_);
  if (betUp_) Util::enableButton(betUp_);

  wwSOHConf conf;
  conf.game = this;
  conf.levelUp = false;
  conf.taskOver = settings()->getBoolForKey(keys::showTaskOver, false);
  conf.stopAuto = stopAutoRequested;
  conf.megaWin = spinWin >= 3 * spinTotalBet_;
  conf.hasWin = spinWin > 0;
  conf.bonus = bonusPending;
  conf.event12 = conf.jackpot = conf.canReplaceDialog = false;
  conf.freeSpinsLeft = freeSpinsLeft;
  conf.freeSpinsAwarded = 10;
  soh_->handle(r, conf);
}

void Game::_processTask(const zanvik::wwResultConf& r) {
  // Free spins do not advance a mission, and a finished one is not counted further.
  if (task.account <= 0 || r.request.spin_type == 3) return;
  const zanvik::window* w = nullptr;
  bool won = false;
  // Family 1 wins by its payout. Otherwise the result is a list of cascade steps: the last window
  // is the one counted, and more than one step means something was won, as a lone step is a drop
  // that set off no further one.
  if (r.engine_conf.family == 1) {
    w = &r.spin_result.window;
    won = r.spin_result.payout != 0;
  } else if (!r.steps.empty()) {
    w = &r.steps.back().window;
    won = r.steps.size() > 1;
  }
  switch (task.type) {
    case 1: task.dec(); break;
    case 2:
      // Judged by the bet the spin was made with, not by the current betIndex.
      if (ledger->getBetIndex(r.request.bet, styleType()) == maxBetIndex()) task.dec();
      break;
    case 3:
      if (won) {
        task.dec();
        missionPanel_->runKillAction();
      }
      break;
    case 4:
      if (!task.extra.empty() && w) {
        const int64_t code = Util::atollEx(task.extra);
        for (const zanvik::reel& reel : w->reels) {
          for (const zanvik::symbol& s : reel.symbols) {
            // Each matching symbol in the window counts; the test on account stops the count at
            // zero, so three symbols with two still to go leave 0.
            if (s.code == code && task.account > 0) task.dec();
          }
        }
      }
      break;
    default: break;
  }
  missionPanel_->fill(task, true);
  // onSpinOver reads this flag right after this call and hands it to soh_; init clears it for the
  // next game.
  if (task.account <= 0) settings()->setBoolForKey(keys::showTaskOver, true);
}

void Game::onTaskOver() {
  // Grants the distance between two level thresholds, whatever the progress within the level. With
  // thresholds 1000 and 1500, a player at 1200 gets 500 and lands at 1700, past the next level.
  const int level = ledger->getLevel();
  ledger->addXp(ledger->getXp(level + 1) - ledger->getXp(level), true, "mission reward");
}

void Game::_showMissionDialog() {
  MissionDialog* dialog = MissionDialog::create();
  if (!dialog) return;
  dialog->setTask(task);
  // The panel stays unfilled until the dialog closes, and then shakes to draw the eye to the
  // mission.
  dialog->setCloseCallback([this] {
    missionPanel_->runAction(::engine::Shake::create(0.3f, 2, 2, 0.1f));
    missionPanel_->fill(task, false);
  });
  addChild(dialog, kDialogZ);
  ::engine::RefPtr<MissionDialog> keep(dialog);
  // The dialog may be closed within the 3 s. keep holds the object alive so the test is valid, and
  // a missing parent tells that it has already gone.
  runAction(Sequence::create({DelayTime::create(3.0f), CallFunc::create([this, keep] {
                                if (!keep->getParent()) return;
                                // The panel's place is converted into the space of the dialog's
                                // content, which is where start expects its target.
                                const Vec2 target = keep->getContent()->convertToNodeSpace(
                                    missionPanel_->getParent()->convertToWorldSpace(missionPanel_->getPosition()));
                                keep->start(target);
                              })}));
}

// ---- spin-over events -------------------------------------------------------------------

void Game::onSOH(SOHEvent* event) {
  const int code = event->code;
  fired_.push_back({code, ::engine::Director::getInstance()->getTotalFrames()});
  runAction(CallFunc::create([this, code] {
    switch (code) {
      case SOHEvent::SHOW_FIVEAKIND:
        if (auto* d = FiveofAKindDialog::create()) addChild(d, kDialogZ);
        break;
      case SOHEvent::SHOW_MEAGAWIN:
        if (auto* d = MegaWinDialog::create()) addChild(d, kDialogZ);
        break;
      case SOHEvent::SHOW_FREESPIN: {
        Util::step2MuteMusic(this, 0.6f);
        runAction(Sequence::create({DelayTime::create(1.0f), CallFunc::create([] { Util::playBackMusic("spin_fs", true); })}));
        if (auto* d = FreeSpinDialog::create()) addChild(d, kDialogZ);
        spin_->change2Status(3);
        spin_->onFreeSpin(freeSpinsLeft);
        // A scatter inside the series raises this again: one blocker is enough.
        if (!getChildByTag(kFreeSpinBlockerTag)) {
          DialogModal* blocker = DialogModal::create();
          blocker->setName("freespins");
          addChild(blocker, kDialogZ, kFreeSpinBlockerTag);
        }
        break;
      }
      case SOHEvent::SHOW_TASKOVER:
        if (bonusUnderway_) taskOverWaiting_ = true;
        else showTaskOver();
        settings()->setIntegerForKey(keys::missionComplete, task.taskId());
        break;
      case SOHEvent::SHOW_BONUSGAME:
        bonusPending = false;
        Util::playEffect("bonus_voice");
        Util::step2MuteMusic(this, 0.6f);
        if (auto* d = BonusDialog::create()) {
          bonusUnderway_ = true;
          d->setCloseCallback([this] { showBonusGame(); });
          addChild(d, kDialogZ);
          d->prepare(bonusPictures, bonusPositions);
        }
        break;
      case SOHEvent::SPIN_AUTO: checkAndSpin(2, 0); break;
      case SOHEvent::SPIN_FS:
        checkAndSpin(3, 0);
        spin_->onFreeSpin(freeSpinsLeft);
        freeSpinsLeft -= 1;
        break;
      case SOHEvent::STOP_AUTOSPIN:
      case SOHEvent::STOP_NORMALSPIN: spin_->change2Status(1); break;
      case SOHEvent::STOP_FREESPIN:
        Util::step2MuteMusic(this, 0.6f);
        spin_->change2Status(1);
        removeChildByTag(kFreeSpinBlockerTag);
        seriesBet_ = 0;
        totalBetLabel_->update2Value(totalBet(), false);
        settings()->setStringForKey(keys::winCoins, Util::int2Str(freeSpinWin));
        if (auto* d = WinDialog::create()) {
          d->setCloseCallback([] {
            if (lrand48() % 100 < settings()->getIntegerForKey(keys::freespinad, 50)) play::showFullAd("Achievements");
          });
          addChild(d, kDialogZ);
        }
        freeSpinWin = 0;
        break;
      default: break;
    }
  }));
}

void Game::showBonusGame() {
  if (leaving_) return;
  settings()->setStringForKey(keys::totalbet, Util::int2Str(bonusTotalBet_));
  if (::engine::Scene* scene = scenes::open(scenes::Opener::BonusGame)) {
    ::engine::Director::getInstance()->pushSceneWithFade(scene, 0.5f);
    bonusPushed_ = true;
  } else {
    bonusOver();
  }
}

void Game::bonusOver() {
  bonusUnderway_ = false;
  if (!taskOverWaiting_ || leaving_) return;
  taskOverWaiting_ = false;
  showTaskOver();
}

void Game::showTaskOver() {
  if (auto* d = LevelupDialog::create()) {
    d->setCloseCallback([this] { menuHome(nullptr); });
    addChild(d, kDialogZ);
  }
}

// ---- leaving ----------------------------------------------------------------------------

int64_t Game::decidedPayout() const {
  int64_t payout = 0;
  if (auto* roll = dynamic_cast<zanvik::CCSlotMachineRollDown*>(machine)) {
    payout = roll->current.payout;
  } else if (auto* drop = dynamic_cast<zanvik::CCSlotMachineDropDown*>(machine)) {
    for (const zanvik::result& step : drop->steps) payout += step.payout;
  }
  return payout;
}

void Game::creditUnfinishedSpin() {
  if (!machine || !machine->spinning || machine->request.engine_conf.bet == 0) return;
  const int64_t win = spinMultiplier_ * decidedPayout();
  ledger->releaseWin();
  if (win > 0) {
    ledger->addChips(win, true, winReason(machine->request.request.spin_type, styleType()));
    ::engine::log("game %d: left during a spin; its win of %lld is credited", gameID(), static_cast<long long>(win));
  } else {
    settings()->flush();
  }
}

void Game::menuHome(Ref*) {
  Util::playEffect("sfx/button");
  // Guards against a second call, such as the back key after the home button, which would credit
  // the spin and replace the scene again.
  if (leaving_) return;
  ::engine::Scene* lobby = scenes::open(scenes::Opener::LoadingLobby);
  // The lobby is made first: if that fails, the game carries on with nothing credited and leaving_
  // still false.
  if (!lobby) return;
  creditUnfinishedSpin();
  leaving_ = true;
  ::engine::Director::getInstance()->replaceScene(lobby);
}

void Game::onKeyReleased(int keyCode, ::engine::Event* event) {
  if (keyCode != ::engine::kKeyBack) return;
  // The back key acts like the home button; other keys are passed over and stay available to other
  // listeners.
  menuHome(nullptr);
  if (event) event->stopPropagation();
}

void Game::openStore(int page) {
  // Page 1 is opened for coins and page 2 for gems. The callback refreshes the title bar, so that
  // a purchase shows there.
  if (Node* store = play::createStore(page, [this] { play::updateTitle(title_, true); })) addChild(store, kDialogZ);
}

void Game::openBoostDialog() {
  Util::playEffect("sfx/button");
  play::BoostCallbacks callbacks;
  callbacks.buy = [this] {
    Util::playEffect("button_buy_gems");
    openStore(2);
  };
  // Choosing sets the booster at once, while the gems are taken at each paid spin; cancelling sets
  // it to 0, even if one was active before.
  callbacks.choose = [this](int n) {
    Util::playEffect("sfx/button");
    setBooster(n);
  };
  callbacks.cancel = [this] {
    Util::playEffect("sfx/button");
    setBooster(0);
  };
  if (Node* dialog = play::createBoostDialog(booster, callbacks)) {
    // The dialog joins topLayer_, so its place is in that layer's shifted space, beside the title
    // bar.
    dialog->setPosition(1438, H() - 70);
    topLayer_->addChild(dialog, kDialogZ);
  }
}

// ---- scenes -----------------------------------------------------------------------------

Game* findGame(Node* scene) {
  // Searches depth first, testing a node before its children, and returns the first game found, or
  // null if the tree holds none or is itself null.
  if (!scene) return nullptr;
  if (auto* g = dynamic_cast<Game*>(scene)) return g;
  for (Node* child : scene->getChildren()) {
    if (Game* g = findGame(child)) return g;
  }
  return nullptr;
}
