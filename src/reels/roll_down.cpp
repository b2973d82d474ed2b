/*
 * The engine decides the result before a reel moves; the machine then hands the reels their target
 * symbols and times their start and stop with tagged actions. A reel scrolls random symbols until
 * its stop stacks the targets on top, slides them into place and reports back through the callback
 * given in prepare. When the last reel has reported, the result goes to the combination callbacks,
 * then to on_spin_over, and then the winning lines are timed one by one for the overlay. normalize
 * has to run before spin and stop, because it arms the reel and sets the speeds they use.
 */
#include "reels/roll_down.h"

#include <algorithm>

#include "config/globals.h"
#include "platform/actions.h"
#include "platform/log.h"
#include "reels/draws.h"

namespace zanvik {

using ::engine::CallFunc;
using ::engine::DelayTime;
using ::engine::FiniteTimeAction;
using ::engine::MoveBy;
using ::engine::Sequence;
using ::engine::Vec2;

// ---------------------------------------------------------------------------------------------
// Overlays

CCPaylineRollDown* CCPaylineRollDown::create() { return ::engine::createAutoreleased<CCPaylineRollDown>(); }

void CCPaylineRollDown::display(const wwPayline& line) {
  // A line without rows returns before clear, so whatever was drawn last stays.
  if (line.rows.empty()) return;
  clear();
  _drawLine(line);
}

CCLookslineRollDown* CCLookslineRollDown::create() { return ::engine::createAutoreleased<CCLookslineRollDown>(); }

// Presents one winning line: circles at the resting places of the counted cells, and a copy of
// each counted symbol that plays the win effect while the original is hidden. clear runs first so
// that the symbols hidden for the previous line show again.
void CCLookslineRollDown::display(const outcome& o) {
  clear();
  auto* m = static_cast<CCSlotMachine*>(machine);
  if (!m) return;
  const auto& reelViews = m->reelViews();
  struct Counted {
    int reel, row, code;
  };
  std::vector<Counted> counted;
  // The three bounds keep the loop inside the shortest of the lists; a reel whose lookline entry
  // is 0 takes no part in the win.
  for (size_t r = 0; r < o.lookline.size() && r < o.payline.size() && r < reelViews.size(); ++r) {
    if (o.lookline[r] == 0) continue;
    const int code = r < o.codeline.size() ? o.codeline[r].code : -1;
    counted.push_back({static_cast<int>(r), o.payline[r], code});
  }
  // Wilds stand in for other symbols, so the line counts as wild only if no other code is in it.
  // Codes wild, 3, 3 give 3.
  int lineCode = conf.wild_code;
  for (const auto& c : counted)
    if (c.code != conf.wild_code) lineCode = c.code;
  std::vector<wwPoint> centres;
  for (const auto& c : counted) {
    CCReel* reelView = reelViews[static_cast<size_t>(c.reel)];
    // usposAt answers in the reel's own coordinates; the point goes through world space to reach
    // this overlay's.
    Vec2 p = convertToNodeSpace(reelView->convertToWorldSpace(reelView->usposAt(c.row)));
    centres.push_back({p.x, p.y});
  }
  if (conf.on_circle) {
    effects->removeAllChildren();
    conf.on_circle(centres, effects, lineCode);
  }
  for (const auto& c : counted) {
    CCSymbol* view = m->getSymbol({c.row, c.reel}, false);
    if (!view) continue;
    // The copy belongs to this overlay, so the reel's clipping rectangle does not cut its effect.
    // Listing the original in looked is what lets clear make it visible again.
    view->setVisible(false);
    looked.emplace_back(view);
    auto* copy = CCSymbol::create();
    copy->setSymbol(view->symbol, view->conf);
    Vec2 world = view->getParent() ? view->getParent()->convertToWorldSpace(view->getPosition()) : view->getPosition();
    copy->setPosition(convertToNodeSpace(world));
    addChild(copy);
    copies.emplace_back(copy);
    copy->showWinEffect();
  }
}

// ---------------------------------------------------------------------------------------------
// CCSlotMachineRollDown

CCSlotMachineRollDown* CCSlotMachineRollDown::create() { return ::engine::createAutoreleased<CCSlotMachineRollDown>(); }

CCSlotMachineRollDown::~CCSlotMachineRollDown() {
  // Balances the retain in _layoutReels; reel_views_ holds the same pointers without a retain of
  // its own.
  for (auto* r : reels) r->release();
}

// Builds the reels from left to right on an opening window asked of the spinner. With x 100, width
// 200 and gap 10, reel 2 starts at 100 + 2 × 210 = 520. CCPayline::prepare uses the same spacing,
// so a change here has to be made there too.
template <class Reel>
void CCSlotMachineRollDown::_layoutReels() {
  window w = engine->spinner.spin(false);
  for (int i = 0; i < engine->spinner.reels; ++i) {
    auto* r = Reel::create();
    r->setAnchorPoint({0, 0});
    r->setPosition(conf.x + static_cast<float>(i) * (conf.reel_size.width + conf.gap), conf.y);
    reel source = i < static_cast<int>(w.reels.size()) ? w.reels[static_cast<size_t>(i)] : reel(i, conf.rows);
    // The reel copies this index in prepare, and _spinOver counts distinct indexes, so two reels
    // sharing one would keep the spin from ending.
    source.index = i;
    r->prepare(source, conf, [this](void* view) { _spinOver(view); });
    addChild(r);
    r->retain();
    reels.push_back(r);
    reel_views_.push_back(r);
  }
}

void CCSlotMachineRollDown::_prepare() { _layoutReels<CCReelRollDown>(); }

CCLooksline* CCSlotMachineRollDown::getLooksline() {
  if (!looksline) looksline = CCLookslineRollDown::create();
  return looksline;
}

CCPayline* CCSlotMachineRollDown::getPayline() {
  if (!payline) payline = CCPaylineRollDown::create();
  return payline;
}

CCSymbol* CCSlotMachineRollDown::getSymbol(const wicombcell& cell, bool by_symbol) {
  return CCSlotMachine::getSymbol(cell, by_symbol);
}

bool CCSlotMachineRollDown::_anticipates() const {
  const auto& rs = current.window.reels;
  // Written as i + 1 < size because size() - 1 would wrap round on an empty window.
  for (size_t i = 0; i + 1 < rs.size(); ++i)
    for (const auto& s : rs[i].symbols)
      if (std::find(conf.special_codes.begin(), conf.special_codes.end(), s.code) != conf.special_codes.end()) return true;
  return false;
}

void CCSlotMachineRollDown::_askEngine(bool roll_down_family) {
  win_lines.clear();
  win_outcomes.clear();
  // Line actions still waiting from the last win would otherwise fire during this spin and step
  // through the new lists.
  for (int k = 0; k < static_cast<int>(engine->parser.paylines.size()); ++k) stopActionByTag(kLineActionTag + k);
  for (auto& comb : engine->parser.wicombs) comb.matcher = request.wicomb_matcher;
  if (roll_down_family) request.engine_conf.family = 1;
  current = engine->spin2(request.engine_conf);
  // Has to be emptied before a reel can settle, or the last spin's indexes would end this one
  // early.
  settled_.clear();
}

// Gives reel i its targets and a sequence that starts it after i × start_delay and stops it i ×
// stop_delay + spin_time later. With delays of 0.2 and 0.3 and a spin_time of 2, reel 2 starts at
// 0.4 s and stops at 0.4 + 0.6 + 2 = 3 s.
void CCSlotMachineRollDown::_spin() {
  _askEngine(true);
  const bool anticipation = _anticipates();
  const size_t n = reels.size();
  for (size_t i = 0; i < n; ++i) {
    CCReelRollDown* r = reels[i];
    r->normalize();
    r->setTar(i < current.window.reels.size() ? current.window.reels[i] : reel(static_cast<int>(i), conf.rows));
    const float fi = static_cast<float>(i);
    std::vector<FiniteTimeAction*> parts{DelayTime::create(fi * conf.start_delay), CallFunc::create([r] { r->spin(); }),
                                         DelayTime::create(fi * conf.stop_delay + conf.spin_time)};
    // With a special on an earlier reel, the last reel speeds up and runs 7 s longer before it
    // stops.
    if (i + 1 == n && anticipation) {
      parts.push_back(CallFunc::create([r] { r->speedMe(); }));
      parts.push_back(DelayTime::create(7.0f));
    }
    parts.push_back(CallFunc::create([r] { r->stop(); }));
    auto* sequence = Sequence::create(parts);
    sequence->setTag(kReelActionTag + static_cast<int>(i));
    r->runAction(sequence);
  }
}

// Ends a running spin early: the timed sequences are replaced by stops 0.1 s apart. The result is
// unchanged, since the targets were set when the spin began.
void CCSlotMachineRollDown::stop() {
  if (!spinning) return;
  for (size_t i = 0; i < reels.size(); ++i) {
    CCReelRollDown* r = reels[i];
    r->stopActionByTag(kReelActionTag + static_cast<int>(i));
    r->runAction(Sequence::create({DelayTime::create(static_cast<float>(i) * 0.1f), CallFunc::create([r] { r->stop(); })}));
  }
}

void CCSlotMachineRollDown::_spinOver(void* reel_view) {
  auto* r = static_cast<CCReel*>(reel_view);
  if (!spinning || !r) return;
  // The spin ends when every reel has settled, not when the one with the last index has: in
  // the one-row variant that reel settles first.
  settled_.insert(r->getIndex());
  if (settled_.size() < reels.size()) return;
  // Cleared before the callbacks, because spin refuses to start while it is set and on_spin_over
  // may start the next one.
  spinning = false;
  _parserWicombs(current);
  if (conf.on_spin_over) {
    wwResultConf done;
    static_cast<wwSpinConf&>(done) = request;
    done.spin_result = current;
    conf.on_spin_over(done);
  }
  // A spin started from on_spin_over owns `current` now; its own end presents its lines.
  if (!spinning && current.payout != 0) _onWin();
}

// Collects the winning outcomes and gives each a timed call, 3 s apart. The tag uses the outcome's
// index k, so wins at outcomes 1 and 4 get tags 10001 and 10004 but play at 0 s and 3 s.
void CCSlotMachineRollDown::_onWin() {
  win_lines.clear();
  win_outcomes.clear();
  next_line = 0;
  float t = 0;
  for (size_t k = 0; k < current.outcomes.size(); ++k) {
    const outcome& o = current.outcomes[k];
    if (!o.is_win) continue;
    wwPayline line;
    line.rows = o.payline;
    if (auto it = conf.payline_colors.find(static_cast<int>(k)); it != conf.payline_colors.end()) line.color = it->second;
    win_lines.push_back(line);
    win_outcomes.push_back(o);
    auto* sequence = Sequence::create({DelayTime::create(t), CallFunc::create([this] { _onWinLine(); })});
    sequence->setTag(kLineActionTag + static_cast<int>(k));
    runAction(sequence);
    t += 3.0f;
  }
}

void CCSlotMachineRollDown::_onWinLine() {
  if (win_lines.empty() || next_line < 0 || next_line >= static_cast<int>(win_outcomes.size())) return;
  const outcome& o = win_outcomes[static_cast<size_t>(next_line)];
  // Advanced here because the timed calls carry no index; each call shows the next outcome in the
  // list.
  ++next_line;
  looksline->display(o);
}

// ---------------------------------------------------------------------------------------------
// CCReelRollDown

CCReelRollDown* CCReelRollDown::create() { return ::engine::createAutoreleased<CCReelRollDown>(); }

void CCReelRollDown::normalize() {
  CCReel::normalize();
  armed = true;
  speed = 0;
  // A distance per _checkout call, scaled to the design width. With acceleration 1, a maximum of
  // 36 is reached after 36 calls.
  max_speed = 36.0f * kFIXED_WIDTH / 960.0f;
  acceleration = 1.0f;
  speed_sound = 0;
}

void CCReelRollDown::spin() {
  schedule([this](float dt) { _checkout(dt); }, kCheckout);
}

// One scrolling step: speeds up, moves the views down, drops the bottom view once its top edge is
// below 0, and adds a random symbol when the top edge of the stack sinks under the reel's.
void CCReelRollDown::_checkout(float) {
  speed = std::min(speed + acceleration, max_speed);
  for (auto* view : views) view->setPositionY(view->getPositionY() - speed);
  const float cell = cellHeight();
  const float height = conf.reel_size.height;
  if (!views.empty()) {
    CCSymbol* bottom = views.back();
    if (bottom->getPositionY() + cell * static_cast<float>(bottom->symbol.pc) / 2 < 0) _dropView(views.size() - 1, true);
  }
  if (conf.symbols.empty()) return;
  // An empty reel grows from just above its top edge.
  float topY = height - cell / 2;
  int topPc = 1;
  float topEdge = -1;
  if (!views.empty()) {
    CCSymbol* top = views.front();
    topPc = top->symbol.pc;
    topY = top->getPositionY();
    topEdge = topY + cell * static_cast<float>(topPc) / 2;
  }
  if (topEdge < height) {
    const symbol& s = conf.symbols[static_cast<size_t>(reels::draw(static_cast<long>(conf.symbols.size())))];
    auto* view = _makeView(s);
    // Puts the new view edge to edge on the old top. With cell 100, a one-cell top at 240 and a
    // new three-cell symbol, the centre is 240 + 200 = 440, and both edges meet at 290.
    view->setPosition(conf.reel_size.width / 2, topY + cell * static_cast<float>(topPc + s.pc) / 2);
    addChild(view);
    _pushFront(view);
  }
}

CCSymbol* CCReelRollDown::_stackTargets() {
  const float cell = cellHeight();
  float topEdge = conf.reel_size.height;
  if (!views.empty()) topEdge = views.front()->getPositionY() + cell * static_cast<float>(views.front()->symbol.pc) / 2;
  // Goes from the bottom target up, each pushed to the front, so views ends up in the order of
  // tar.symbols with the top one first.
  for (auto it = tar.symbols.rbegin(); it != tar.symbols.rend(); ++it) {
    auto* view = _makeView(*it);
    const float half = cell * static_cast<float>(it->pc) / 2;
    view->setPosition(conf.reel_size.width / 2, topEdge + half);
    topEdge += 2 * half;
    addChild(view);
    _pushFront(view);
    if (std::find(conf.special_codes.begin(), conf.special_codes.end(), it->code) != conf.special_codes.end())
      stop_sound = conf.sound_stop_special;
  }
  return views.empty() ? nullptr : views.front();
}

void CCReelRollDown::stop() {
  // A second stop in the same spin, such as one from the machine's stop, must not stack the
  // targets twice.
  if (!armed) return;
  armed = false;
  // Set before _stackTargets, which replaces it when a target is a special.
  stop_sound = conf.sound_stop;
  if (speed_sound) {
    reels::stopSound(speed_sound);
    speed_sound = 0;
  }
  CCSymbol* top = _stackTargets();
  const float cell = cellHeight();
  // How far the stack must fall for the top target to meet the reel's top edge. With cell 100,
  // height 300 and the top target's centre at 570, f is 570 - 250 = 320.
  const float f = top ? top->getPositionY() - (conf.reel_size.height - cell * static_cast<float>(top->symbol.pc) / 2) : 0.0f;
  // Time to cover the distance at max_speed, taking 60 steps a second, so the slide about keeps
  // the scrolling speed.
  const float g = max_speed > 0 ? (f + cell / 3) / max_speed / 60.0f : 0.0f;
  for (size_t j = 0; j < views.size(); ++j) {
    // The three moves add up to -f: for f 320 and cell 100 they are -332.5, +25 and -12.5.
    std::vector<FiniteTimeAction*> parts{MoveBy::create(g, Vec2(0, -f - cell / 8))};
    if (j == 0) parts.push_back(CallFunc::create([sound = stop_sound] { reels::playSound(sound); }));
    parts.push_back(MoveBy::create(g / 4, Vec2(0, cell / 4)));
    parts.push_back(MoveBy::create(g / 8, Vec2(0, -cell / 8)));
    views[j]->runAction(Sequence::create(parts));
  }
  unschedule(kCheckout);
  // The moves last g + g/4 + g/8 = 1.375 g, so 1.75 g leaves them time to finish before views are
  // dropped and the spin can end.
  scheduleOnce([this](float dt) { _uncheckout(dt); }, 1.75f * g, kUncheckout);
}

// Drops the leftover blur from the bottom until only the targets remain, so that positions in
// views match the result, then reports the reel as settled.
void CCReelRollDown::_uncheckout(float) {
  while (views.size() > tar.symbols.size()) _dropView(views.size() - 1, true);
  if (callback) callback(this);
}

// Doubles the speed at once, with no ramp. The next normalize restores it, and stop ends the
// sound.
void CCReelRollDown::speedMe() {
  max_speed *= 2;
  speed = max_speed;
  speed_sound = reels::playSound(conf.sound_speed_up);
}

// ---------------------------------------------------------------------------------------------
// One-row variant

CCSlotMachineRollDown1Row* CCSlotMachineRollDown1Row::create() {
  return ::engine::createAutoreleased<CCSlotMachineRollDown1Row>();
}

void CCSlotMachineRollDown1Row::_prepare() { _layoutReels<CCReelRollDown1Row>(); }

// Starts the reels from the right: with five reels and a start_delay of 0.2, reel 4 starts at 0 s
// and reel 0 at 0.8 s. Each stops 3 s after its start, with no anticipation.
void CCSlotMachineRollDown1Row::_spin() {
  _askEngine(false);
  const size_t n = reels.size();
  for (size_t i = 0; i < n; ++i) {
    CCReelRollDown* r = reels[i];
    r->normalize();
    r->setTar(i < current.window.reels.size() ? current.window.reels[i] : reel(static_cast<int>(i), conf.rows));
    auto* sequence = Sequence::create({DelayTime::create(static_cast<float>(n - 1 - i) * conf.start_delay),
                                       CallFunc::create([r] { r->spin(); }), DelayTime::create(3.0f),
                                       CallFunc::create([r] { r->stop(); })});
    sequence->setTag(kReelActionTag + static_cast<int>(i));
    r->runAction(sequence);
  }
}

// Presents no lines; the combination callbacks and on_spin_over still run, since _spinOver calls
// them itself.
void CCSlotMachineRollDown1Row::_onWin() {}

CCReelRollDown1Row* CCReelRollDown1Row::create() { return ::engine::createAutoreleased<CCReelRollDown1Row>(); }

void CCReelRollDown1Row::stop() {
  armed = false;
  if (speed_sound) {
    reels::stopSound(speed_sound);
    speed_sound = 0;
  }
  CCSymbol* top = _stackTargets();
  const float cell = cellHeight();
  const float f = top ? top->getPositionY() - (conf.reel_size.height - cell * static_cast<float>(top->symbol.pc) / 2) : 0.0f;
  // The top target starts flat and grows to full height during the slide; the other views are
  // scaled to the size they normally have.
  if (top) top->setScaleY(0.1f);
  for (auto* view : views)
    view->runAction(::engine::Spawn::create({MoveBy::create(0.5f, Vec2(0, -f)), ::engine::ScaleTo::create(0.5f, 1.0f)}));
  unschedule(kCheckout);
  scheduleOnce([this](float dt) { _uncheckout(dt); }, 1.5f, kUncheckout);
}

}  // namespace zanvik
