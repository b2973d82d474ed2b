/*
 * Plays a cascading spin as columns of falling symbols. The machine fetches the whole list of
 * steps from the engine first, hands each reel its part of one step, and moves on when the reels
 * report back. A reel falls in _drop1; on a paying step it reports through _drop2, then waits
 * until the machine has shown the lines and calls dropContinue, which removes the winners in
 * _drop3. Both routes end in _drop4, the round-over report. The machine counts reports and acts on
 * the last reel's, so a reel must report once per stage or the spin stalls.
 */
#include "reels/drop_down.h"

#include <algorithm>
#include <cmath>

#include "platform/actions.h"
#include "platform/log.h"
#include "reels/buster.h"
#include "reels/draws.h"
#include "ui/util.h"

namespace zanvik {

using ::engine::CallFunc;
using ::engine::CallFuncN;
using ::engine::DelayTime;
using ::engine::FiniteTimeAction;
using ::engine::JumpBy;
using ::engine::Node;
using ::engine::Sequence;
using ::engine::Spawn;
using ::engine::Vec2;

// ---------------------------------------------------------------------------------------------
// Overlays

CCPaylineDropdown* CCPaylineDropdown::create() { return ::engine::createAutoreleased<CCPaylineDropdown>(); }

void CCPaylineDropdown::display(const std::vector<wwPayline>& lines_to_draw) {
  // An empty list returns before clear(), so it leaves lines already on screen; taking them down
  // is left to _roundOver.
  if (lines_to_draw.empty()) return;
  clear();
  for (const auto& line : lines_to_draw) _drawLine(line);
}

CCLookslineDropdown* CCLookslineDropdown::create() { return ::engine::createAutoreleased<CCLookslineDropdown>(); }
// A single outcome draws nothing through this overload.
void CCLookslineDropdown::display(const outcome&) {}

// ---------------------------------------------------------------------------------------------
// CCSlotMachineDropDown

CCSlotMachineDropDown* CCSlotMachineDropDown::create() { return ::engine::createAutoreleased<CCSlotMachineDropDown>(); }

CCSlotMachineDropDown::~CCSlotMachineDropDown() {
  // Gives back the reference _layoutReels took with retain() for each entry of reels.
  for (auto* r : reels) r->release();
}

// Builds the columns for either variant. Reel must derive from CCReelDropDown, since the machine
// later drives the reels through that base and its virtual dropAction and removeMe.
template <class Reel>
void CCSlotMachineDropDown::_layoutReels() {
  window w = engine->spinner.spin(false);
  for (int i = 0; i < engine->spinner.reels; ++i) {
    auto* r = Reel::create();
    r->setAnchorPoint({0, 0});
    // The pitch is reel width plus gap: with x 380, width 230 and gap 5, reel 2 stands at 380 + 2
    // × 235 = 850.
    r->setPosition(conf.x + static_cast<float>(i) * (conf.reel_size.width + conf.gap), conf.y);
    // A window with fewer columns than the spinner has reels is filled up with a reel built from
    // the index and row count alone.
    reel source = i < static_cast<int>(w.reels.size()) ? w.reels[static_cast<size_t>(i)] : reel(i, conf.rows);
    // The index follows the layout position, because the reel's landing sounds and shake length
    // depend on it.
    source.index = i;
    r->prepare(source, conf, [this](void* view) { _spinOver(view); });
    r->setCallbackRoundOver([this](void* view) { _roundOver(view); });
    r->setCallbackOnWin([this](void* view) { _onWin(view); });
    addChild(r);
    // This reference belongs to the raw pointer in reels, so the pointer stays valid even if the
    // reel leaves the scene; the destructor releases it.
    r->retain();
    reels.push_back(r);
    reel_views_.push_back(r);
  }
}

void CCSlotMachineDropDown::_prepare() { _layoutReels<CCReelDropDown>(); }

// Created on first request. _onWin uses both overlay pointers without a check, so getLooksline and
// getPayline must have run before a paying step lands.
CCLooksline* CCSlotMachineDropDown::getLooksline() {
  if (!looksline) looksline = CCLookslineDropdown::create();
  return looksline;
}

CCPayline* CCSlotMachineDropDown::getPayline() {
  if (!payline) payline = CCPaylineDropdown::create();
  return payline;
}

// The caller's flag is ignored and true is always passed on to the base lookup.
CCSymbol* CCSlotMachineDropDown::getSymbol(const wicombcell& cell, bool) { return CCSlotMachine::getSymbol(cell, true); }

std::vector<::engine::RefPtr<CCReelDropDown>> CCSlotMachineDropDown::getReels() {
  return {reels.begin(), reels.end()};
}

// Replaces everything a reel keeps between steps, so nothing of the step before leaks into the
// next one. It must run before the reel's drop(), which reads the new symbols at once.
void CCSlotMachineDropDown::_setUpReel(CCReelDropDown* r, size_t i, const result& s, bool first_step) {
  const auto& w = s.window;
  r->setTar(i < w.reels.size() ? w.reels[i] : reel(static_cast<int>(i), conf.rows));
  auto clip = w.clipping.find(static_cast<int>(i));
  // A column without an entry gets an empty set; keeping the old one would remove the wrong rows
  // in _drop3.
  r->setClippings(clip != w.clipping.end() ? clip->second : std::set<int>{});
  // The step's own new symbols win. Without them the first step drops the whole window column in,
  // while a later step adds nothing and the survivors just close up.
  if (i < w.new_reels.size()) r->setNewSymbols(w.new_reels[i].symbols);
  else if (first_step && i < w.reels.size()) r->setNewSymbols(w.reels[i].symbols);
  else r->setNewSymbols({});
  // Taken from the step's total payout, so all reels of a step get the same answer and take the
  // same route, through _onWin or straight to _roundOver.
  r->setWinStatus(s.payout != 0);
}

void CCSlotMachineDropDown::_spinSteps(bool always_normalize) {
  // The request is copied into the result in _spinOver, so the value set here also reaches
  // on_spin_over.
  request.engine_conf.family = 2;
  steps = engine->spin_inc(request.engine_conf.bet, request.engine_conf.spin_type);
  step = rounds_reported = wins_reported = 0;
  // With no steps no reel would ever report, so the spin is closed here.
  if (steps.empty()) {
    _spinOver(nullptr);
    return;
  }
  for (size_t i = 0; i < reels.size(); ++i) {
    CCReelDropDown* r = reels[i];
    // The reveal spin (bet 0) keeps the views the scene hid hidden while they fall out.
    if (always_normalize || request.engine_conf.bet != 0) r->normalize();
    _setUpReel(r, i, steps.front(), true);
    // Reels start 0.1 s apart from left to right: reel 0 at once, reel 4 after 0.4 s.
    r->runAction(Sequence::create({DelayTime::create(static_cast<float>(i) * 0.1f), CallFunc::create([r] { r->spin(); })}));
  }
}

void CCSlotMachineDropDown::_spin() { _spinSteps(false); }

void CCSlotMachineDropDown::_onWin(void*) {
  // With five reels the first four reports return here and the fifth shows the lines, so no winner
  // bursts while another column is still falling.
  if (++wins_reported < static_cast<int>(reels.size())) return;
  wins_reported = 0;
  if (step < 0 || step >= static_cast<int>(steps.size())) return;
  const result& s = steps[static_cast<size_t>(step)];
  std::vector<wwPayline> lines;
  std::vector<outcome> paying;
  for (size_t k = 0; k < s.outcomes.size(); ++k) {
    const outcome& o = s.outcomes[k];
    if (o.payout <= 0) continue;
    wwPayline line;
    line.rows = o.payline;
    // The colour key is the outcome's position in the full list, not among the paying ones: if
    // outcomes 0 and 2 pay, the second line drawn takes colour 2.
    if (auto it = conf.payline_colors.find(static_cast<int>(k)); it != conf.payline_colors.end()) line.color = it->second;
    lines.push_back(line);
    paying.push_back(o);
  }
  payline->display(lines);
  looksline->display(paying);
  _dropContinue();
}

void CCSlotMachineDropDown::_dropContinue() {
  // The step's lines stay on screen while its winners burst; _roundOver clears them.
  for (auto* r : reels) r->dropContinue();
}

void CCSlotMachineDropDown::_roundOver(void*) {
  // Counts the same way as _onWin; the next step starts when the slowest reel is done.
  if (++rounds_reported < static_cast<int>(reels.size())) return;
  rounds_reported = 0;
  payline->clear();
  if (step < 0 || step >= static_cast<int>(steps.size())) return;
  // Reports the step that just ended, so it has to come before the increment.
  if (conf.on_round_over) conf.on_round_over(step, steps[static_cast<size_t>(step)]);
  ++step;
  if (step >= static_cast<int>(steps.size())) {
    _spinOver(nullptr);
    return;
  }
  const result& s = steps[static_cast<size_t>(step)];
  for (size_t i = 0; i < reels.size(); ++i) {
    _setUpReel(reels[i], i, s, false);
    // Later steps drop all reels together, without the stagger of the first fall.
    reels[i]->drop();
  }
}

void CCSlotMachineDropDown::_spinOver(void*) {
  // The reels' prepare callback leads here as well as the machine's own calls; the flag lets the
  // first call finish the spin and turns later ones away.
  if (!spinning) return;
  spinning = false;
  if (!steps.empty()) _parserWicombs(steps.back());
  if (conf.on_spin_over) {
    wwResultConf done;
    // Fills the request part of the result by assigning to its base, then adds the steps.
    static_cast<wwSpinConf&>(done) = request;
    done.steps = steps;
    conf.on_spin_over(done);
  }
}

// ---------------------------------------------------------------------------------------------
// CCReelDropDown

CCReelDropDown* CCReelDropDown::create() { return ::engine::createAutoreleased<CCReelDropDown>(); }

std::set<int> CCReelDropDown::getClippings() { return clippings; }
void CCReelDropDown::setClippings(const std::set<int>& c) { clippings = c; }
std::vector<symbol> CCReelDropDown::getNewSymbols() { return new_symbols; }
void CCReelDropDown::setNewSymbols(const std::vector<symbol>& s) { new_symbols = s; }
bool CCReelDropDown::getWinStatus() { return win_status; }
void CCReelDropDown::setWinStatus(bool w) { win_status = w; }
std::function<void(void*)> CCReelDropDown::getCallbackRoundOver() { return callback_round_over; }
void CCReelDropDown::setCallbackRoundOver(std::function<void(void*)> cb) { callback_round_over = std::move(cb); }
std::function<void(void*)> CCReelDropDown::getCallbackOnWin() { return callback_on_win; }
void CCReelDropDown::setCallbackOnWin(std::function<void(void*)> cb) { callback_on_win = std::move(cb); }

void CCReelDropDown::spin() { drop(); }
void CCReelDropDown::drop() { _drop1(); }
void CCReelDropDown::dropContinue() { _drop3(); }

// The jumps have no offset, so the view ends where it landed. For a symbol 200 high they rise 40,
// 20, 10 and about 6.7, in about 0.38 s altogether.
FiniteTimeAction* CCReelDropDown::_jumps(CCSymbol* view) const {
  const float h = 0.2f * view->getContentSize().height;
  return Sequence::create({JumpBy::create(0.2f, Vec2(), h, 1), JumpBy::create(0.1f, Vec2(), h / 2, 1),
                           JumpBy::create(0.05f, Vec2(), h / 4, 1), JumpBy::create(1.0f / 30.0f, Vec2(), h / 6, 1)});
}

FiniteTimeAction* CCReelDropDown::_wobble() const {
  // A whole number from 1 to 5. Each call takes one draw from the game's random stream, so adding
  // or dropping a call shifts the draws that follow.
  const float a = static_cast<float>(reels::draw(5) + 1);
  std::vector<FiniteTimeAction*> parts;
  // Each pass halves both angle and time: with a = 4 the view tilts by 4, 2 and 1 degrees either
  // way, in 0.12 + 0.06 + 0.03 = 0.21 s.
  for (float m : {1.0f, 2.0f, 4.0f}) {
    const float t = 0.06f / m;
    parts.push_back(Spawn::create({Sequence::create({::engine::RotateTo::create(t, a / m), ::engine::RotateTo::create(t, -a / m)}),
                                   JumpBy::create(t, Vec2(), a / m, 1)}));
  }
  // The last turn ends at -a / 4, so the view has to be set upright again.
  parts.push_back(CallFuncN::create([](Node* node) { node->setRotation(0); }));
  return Sequence::create(parts);
}

FiniteTimeAction* CCReelDropDown::dropAction(CCSymbol* view, Vec2, Vec2 to, bool play_sound) {
  // The move starts from wherever the view is when the action runs, which is why the start
  // argument goes unused. The sound follows the move and so marks the landing.
  std::vector<FiniteTimeAction*> parts{::engine::EaseSineIn::create(::engine::MoveTo::create(0.3f, to))};
  if (play_sound) parts.push_back(CallFunc::create([sound = conf.sound_stop] { reels::playSound(sound); }));
  // A piece count of 7, which fillMachineConf sets for game 5, selects the jumps; other counts
  // wobble.
  parts.push_back(conf.buster.pieceCount == 7 ? _jumps(view) : _wobble());
  return Sequence::create(parts);
}

// Stacks the new symbols above the window, then sends every view to the cell of its list index, 0
// being the top row. Survivors have moved up the list's gaps by then, so the same rule closes
// holes and brings in new symbols.
void CCReelDropDown::_drop1() {
  const float height = conf.reel_size.height, width = conf.reel_size.width;
  const int rows = conf.rows;
  cell = rows > 0 ? height / static_cast<float>(rows) : 0.0f;
  const int k = static_cast<int>(new_symbols.size());
  // Runs backwards because each view goes to the front of the list, which leaves new_symbols[0] on
  // top. With three symbols, number 2 waits half a cell above the window and number 0 two and a
  // half cells above.
  for (int n = k - 1; n >= 0; --n) {
    auto* view = _makeView(new_symbols[static_cast<size_t>(n)]);
    view->setPosition(width / 2, height + cell / 2 + cell * static_cast<float>(k - 1 - n));
    addChild(view);
    _pushFront(view);
  }
  const int count = static_cast<int>(views.size());
  // For height 740 and 4 rows a cell is 185: indices 0 to 3 land at 647.5, 462.5, 277.5 and 92.5,
  // and index 4 at -92.5, below the window.
  auto target = [&](int i) { return Vec2(width / 2, height - cell / 2 - static_cast<float>(i) * cell); };
  std::vector<bool> moves(static_cast<size_t>(count)), sound(static_cast<size_t>(count));
  int first = -1, last = -1;
  for (int i = 0; i < count; ++i) {
    const Vec2 d = views[static_cast<size_t>(i)]->getPosition() - target(i);
    // A view within one unit of its cell counts as settled and gets neither fall nor sound.
    moves[static_cast<size_t>(i)] = std::sqrt(d.x * d.x + d.y * d.y) > 1.0f;
    if (moves[static_cast<size_t>(i)] && target(i).y > 0) {
      if (first < 0) first = i;
      last = i;
    }
  }
  // The lowest view that lands inside the window sounds, and it lands first. On the last reel the
  // topmost one sounds too if the two are at least two cells apart.
  if (last >= 0) {
    sound[static_cast<size_t>(last)] = true;
    if (index == conf.reel_count - 1 && last - first >= 2) sound[static_cast<size_t>(first)] = true;
  }
  float longest = 0;
  for (int i = 0; i < count; ++i) {
    CCSymbol* view = views[static_cast<size_t>(i)];
    // The bottom view goes first: with 4 views index 3 waits 0.3 s and index 0 waits 1.2 s.
    std::vector<FiniteTimeAction*> parts{DelayTime::create(static_cast<float>(count - i) * 0.3f)};
    if (moves[static_cast<size_t>(i)]) parts.push_back(dropAction(view, view->getPosition(), target(i), sound[static_cast<size_t>(i)]));
    if (i >= rows) parts.push_back(::engine::RemoveSelf::create());
    auto* sequence = Sequence::create(parts);
    longest = std::max(longest, sequence->getDuration());
    view->runAction(sequence);
  }
  // The views past the last cell leave the list now and the scene at the end of their fall.
  while (static_cast<int>(views.size()) > rows) _dropView(views.size() - 1, false);
  // The report goes through a timer even when nothing moved, so the machine's count still includes
  // this reel.
  runAction(Sequence::create({DelayTime::create(longest), CallFunc::create([this] {
                                if (win_status) _drop2();
                                else _drop4();
                              })}));
}

void CCReelDropDown::_drop2() {
  if (callback_on_win) callback_on_win(this);
}

CCSymbol* CCReelDropDown::_replaceWithCopy(CCSymbol* view, bool allow_orbit) {
  const bool orbit = allow_orbit && conf.orbit_wild && view->symbol.code == conf.orbit_wild_code;
  CCSymbol* copy = orbit ? static_cast<CCSymbol*>(CCSymbolWildOrbit::create()) : CCSymbol::create();
  copy->setSymbol(view->symbol, view->conf);
  copy->setPosition(view->getPosition());
  addChild(copy);
  view->removeFromParent();
  return copy;
}

// Returns how long the next stage should wait, half a second less than the full sequence; the copy
// is at opacity 0 by then. For an ordinary symbol on reel 2: shake 1.5 s plus 1 s, so 2.5 s in all
// and 2.0 returned.
float CCReelDropDown::removeMe(CCSymbol* view) {
  const bool orbit = conf.orbit_wild && view->symbol.code == conf.orbit_wild_code;
  CCSymbol* copy = _replaceWithCopy(view, true);
  std::vector<FiniteTimeAction*> parts;
  if (orbit) parts.push_back(DelayTime::create(0.6f));
  // The shake lasts 0.5 s on reel 0 and 0.5 s longer on each reel after it, so winners burst from
  // left to right.
  parts.push_back(::engine::Shake::create(static_cast<float>(index) * 0.5f + 0.5f, 5, 5, 0.001f));
  parts.push_back(CallFuncN::create([](Node* node) {
    auto* symbolView = static_cast<CCSymbol*>(node);
    symbolView->setOpacity(0);
    symbolView->showWinEffect();
  }));
  // Keeps the copy in the scene after the effect starts; onSymbolBurst needs the view's parent and
  // does nothing without one.
  parts.push_back(DelayTime::create(1.0f));
  parts.push_back(::engine::RemoveSelf::create());
  auto* sequence = Sequence::create(parts);
  const float duration = sequence->getDuration();
  copy->runAction(sequence);
  return duration - 0.5f;
}

void CCReelDropDown::_drop3() {
  std::vector<CCSymbol*> survivors;
  float wait = 0;
  // Clippings are row indices into the list as it stood after the fall, so the list stays
  // unchanged until the loop ends. Removing rows 1 and 3 of A, B, C, D leaves A, C in order for
  // the next _drop1.
  for (size_t i = 0; i < views.size(); ++i) {
    CCSymbol* view = views[i];
    if (clippings.count(static_cast<int>(i))) {
      // The longest removal sets the pace, so an orbiting wild is gone before the next drop.
      wait = std::max(wait, removeMe(view));
      // Drops the list's reference, after removeMe has finished reading the view.
      view->release();
    } else {
      survivors.push_back(view);
    }
  }
  views = std::move(survivors);
  runAction(Sequence::create({DelayTime::create(wait), CallFunc::create([this] { _drop4(); })}));
}

void CCReelDropDown::_drop4() {
  if (callback_round_over) callback_round_over(this);
}

// ---------------------------------------------------------------------------------------------
// CCSymbolWildOrbit

CCSymbolWildOrbit* CCSymbolWildOrbit::create() { return ::engine::createAutoreleased<CCSymbolWildOrbit>(); }

bool CCSymbolWildOrbit::init() {
  if (!CCSymbol::init()) return false;
  if (!setTexture(std::string("orbit-bg.png"))) reels::logOnce("CCSymbolWildOrbit: no picture \"orbit-bg.png\"");
  // A missing picture gives an empty sprite, so front and back are never null once init has
  // succeeded.
  auto face = [this](const char* file) {
    ::engine::Sprite* s = ::engine::Sprite::create(file);
    if (!s) {
      reels::logOnce(std::string("CCSymbolWildOrbit: no picture \"") + file + "\"");
      s = ::engine::Sprite::create();
    }
    s->setPosition(getContentSize().width / 2, getContentSize().height / 2);
    addChild(s);
    return s;
  };
  front = face("orbit-front.png");
  back = face("orbit-back.png");
  back->setVisible(false);
  using ::engine::OrbitCamera;
  using ::engine::TargetedAction;
  // One sequence on the front drives both faces, which keeps the swaps in step. The front turns
  // edge-on, the back takes over from 270 to 360, holds, turns edge-on, and the front returns: six
  // parts of 0.15 s, 0.9 s in all.
  front->runAction(Sequence::create({DelayTime::create(0.15f), OrbitCamera::create(0.15f, 0, 90),
                                     TargetedAction::create(back, ::engine::Show::create()), ::engine::Hide::create(),
                                     TargetedAction::create(back, OrbitCamera::create(0.15f, 270, 90)), DelayTime::create(0.15f),
                                     TargetedAction::create(back, OrbitCamera::create(0.15f, 0, 90)),
                                     TargetedAction::create(back, ::engine::Hide::create()), ::engine::Show::create(),
                                     OrbitCamera::create(0.15f, 270, 90)}));
  return true;
}

void CCSymbolWildOrbit::setSymbol(const zanvik::symbol& s, const wwMachineConf& c) {
  symbol = s;
  conf = c;
}

void CCSymbolWildOrbit::setOpacity(uint8_t opacity) {
  CCSymbol::setOpacity(opacity);
  // The null checks cover a call made before init has created the faces.
  if (front) front->setOpacity(opacity);
  if (back) back->setOpacity(opacity);
}

// ---------------------------------------------------------------------------------------------
// Variant two

CCSlotMachineDropDown2* CCSlotMachineDropDown2::create() { return ::engine::createAutoreleased<CCSlotMachineDropDown2>(); }
// The machine's flow is inherited; the reel class changes the landing and removal, and _spin
// always normalizes the views, even at bet 0.
void CCSlotMachineDropDown2::_prepare() { _layoutReels<CCReelDropDown2>(); }
void CCSlotMachineDropDown2::_spin() { _spinSteps(true); }

CCReelDropDown2* CCReelDropDown2::create() { return ::engine::createAutoreleased<CCReelDropDown2>(); }

FiniteTimeAction* CCReelDropDown2::dropAction(CCSymbol* view, Vec2, Vec2 to, bool play_sound) {
  std::vector<FiniteTimeAction*> parts{::engine::EaseSineIn::create(::engine::MoveTo::create(0.3f, to))};
  if (play_sound) parts.push_back(CallFunc::create([sound = conf.sound_stop] { reels::playSound(sound); }));
  parts.push_back(_jumps(view));
  return Sequence::create(parts);
}

// Takes 1.0 + 0.1 + 1.0 = 2.1 s whatever the reel index, so winners in all columns burst together.
// The wild gets a plain copy here.
float CCReelDropDown2::removeMe(CCSymbol* view) {
  CCSymbol* copy = _replaceWithCopy(view, false);
  if (!conf.remove_frames.empty()) {
    if (auto* sparkle = Util::createSpriteWithAnimation(conf.remove_frames, true, 0.06f, true)) {
      sparkle->setPosition(copy->getContentSize().width / 2, copy->getContentSize().height / 2);
      sparkle->setScale(2.0f);
      copy->addChild(sparkle);
    }
  }
  auto* sequence = Sequence::create(
      {DelayTime::create(1.0f), ::engine::ScaleTo::create(0.1f, 0.0f), CallFuncN::create([this](Node* node) {
         wwBusterConf burst = conf.buster;
         burst.withSound = false;  // one sound for the whole row of bursts, from reel 0
         auto* buster = CCBuster::create(burst);
         buster->setPosition(node->getPosition());
         // The burst goes on the reel, not on the copy, which has just been scaled to zero and
         // would shrink its children with it.
         addChild(buster);
         buster->start();
         node->setOpacity(0);
         if (index == 0) reels::playSound(conf.buster.sound);
       }),
       DelayTime::create(1.0f), ::engine::RemoveSelf::create()});
  const float duration = sequence->getDuration();
  copy->runAction(sequence);
  return duration;
}

}  // namespace zanvik
