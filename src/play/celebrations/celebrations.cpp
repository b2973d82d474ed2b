/*
 * Overlays for wins, free spins, level-ups and the bonus game, each a layer that removes itself at
 * the end. They share a base with a modal and a dimmer that starts transparent and is faded by
 * each overlay. Timing is chained through actions: a skeleton's end, a delay or a tap starts the
 * next step, and close_, where an overlay calls it, runs before the removal. BonusDialog shows no
 * symbols until prepare is called with its pictures. Firework times and places are drawn from
 * drand48, so they use up numbers of the stream that the automation seed sets.
 */
#include "play/celebrations/celebrations.h"

#include <cmath>
#include <cstdlib>

#include "config/globals.h"
#include "config/setting_keys.h"
#include "data/user_default_sql.h"
#include "platform/actions.h"
#include "platform/director.h"
#include "platform/log.h"
#include "platform/media/particle_system.h"
#include "platform/media/skeleton.h"
#include "platform/sprite.h"
#include "services/dispather.h"
#include "ui/bmfont_ex.h"
#include "ui/dialog_interface.h"
#include "ui/money_rain.h"
#include "ui/util.h"

using namespace engine;

namespace {

float W() { return kFIXED_WIDTH; }
float H() { return kFIXED_HEIGHT; }

// A uniform draw in [0, 1) from the game's 48-bit stream.
float uniform01() { return static_cast<float>(drand48()); }

void shakeRunningScene(float duration, float strength) {
  if (Scene* scene = Director::getInstance()->getRunningScene()) {
    scene->runAction(Shake::create(duration, strength, strength, 0.03f));
  }
}

}  // namespace

// ---- common frame -----------------------------------------------------------------------

bool CelebrationLayer::init() {
  if (!Layer::init()) return false;
  modal_ = DialogModal::create();
  Size visible = Director::getInstance()->getVisibleSize();
  dimmer_ = LayerColor::create({0, 0, 0, 0}, visible.width, visible.height);
  if (!modal_ || !dimmer_) return false;
  // The layer has the visible size, which may exceed the design area, so the Util offsets move it
  // back to cover the edges.
  dimmer_->setPosition(-Util::offsetX(), -Util::offsetY());
  dimmer_->setName("dimmer");
  addChild(modal_);
  addChild(dimmer_);
  return true;
}

// onEnd is called when the animation ends or, if the skeleton cannot play, from an action on the
// overlay. The action keeps onEnd from running inside this call, before the caller has assigned
// the returned pointer that its callback uses.
SkeletonAnimation* CelebrationLayer::addSkeleton(const std::string& name, Vec2 at, std::function<void()> onEnd) {
  SkeletonAnimation* skeleton = SkeletonAnimation::createWithFile(name + ".json", name + ".atlas", 1.0f);
  skeleton->setPosition(at);
  addChild(skeleton);
  bool playing = skeleton->isLoaded() && skeleton->setAnimation(0, "animation", false);
  if (playing) {
    skeleton->setEndListener([onEnd](const std::string&) {
      if (onEnd) onEnd();
    });
  } else {
    log("celebration: %s does not play; it counts as ended", name.c_str());
    runAction(CallFunc::create([onEnd] {
      if (onEnd) onEnd();
    }));
  }
  return skeleton;
}

void CelebrationLayer::lightSweep(float y, std::function<void()> after) {
  Util::playEffect("light");
  Sprite* light = Sprite::create("light.jpg");
  if (!light) {
    // Without the picture the sweep still takes its time.
    runAction(Sequence::create({DelayTime::create(0.8f), CallFunc::create([after] { if (after) after(); })}));
    return;
  }
  light->setBlendFunc({BlendFactor::SrcAlpha, BlendFactor::One});
  const float w = light->getContentSize().width;
  // The picture starts just outside the left edge and ends just outside the right: with w = 400
  // its centre moves from -200 by W() + 400 to W() + 200.
  light->setPosition(-w / 2, y);
  addChild(light);
  light->runAction(Sequence::create({MoveBy::create(0.8f, {W() + w, 0}), CallFunc::create([after] {
                                       if (after) after();
                                     })}));
}

// ---- MegaWinDialog ------------------------------------------------------------------------

MegaWinDialog* MegaWinDialog::create() { return createAutoreleased<MegaWinDialog>(); }

bool MegaWinDialog::init() {
  if (!CelebrationLayer::init()) return false;
  Dispather::event("megawin");
  Util::playEffect("sfx/win");
  dimmer_->runAction(FadeTo::create(0.3f, 120));
  // The skeleton's end starts the closing: after 2.7 s dimmer and skeleton fade together for 0.3
  // s, then the overlay goes. TargetedAction lets one sequence on the overlay drive the other
  // nodes in order.
  animation_ = addSkeleton("mega_win", {W() / 2, H() / 2 + 100}, [this] {
    runAction(Sequence::create({DelayTime::create(2.7f),
                                Spawn::create({TargetedAction::create(dimmer_, FadeTo::create(0.3f, 0)),
                                               TargetedAction::create(animation_, FadeTo::create(0.3f, 0))}),
                                RemoveSelf::create()}));
  });
  if (MoneyRain* rain = MoneyRain::create()) addChild(rain);
  return true;
}

// ---- FiveofAKindDialog --------------------------------------------------------------------

FiveofAKindDialog* FiveofAKindDialog::create() { return createAutoreleased<FiveofAKindDialog>(); }

bool FiveofAKindDialog::init() {
  if (!CelebrationLayer::init()) return false;
  Dispather::event("fiveakind");
  Util::playEffect("fiveofkind");
  dimmer_->runAction(FadeTo::create(0.3f, 120));
  animation_ = addSkeleton("5akind", {W() / 2, H() / 2 + 50}, [this] {
    // The sweep starts at the next step, when the overlay is surely in the scene.
    runAction(CallFunc::create([this] {
      // After the skeleton's end the sweep takes 0.8 s and the fade 0.2 s, so the overlay goes
      // about one second later.
      lightSweep(H() / 2, [this] {
        animation_->runAction(Sequence::create(
            {FadeTo::create(0.2f, 0), CallFunc::create([this] { removeFromParent(); })}));
      });
    }));
  });
  return true;
}

// ---- FreeSpinDialog -----------------------------------------------------------------------

FreeSpinDialog* FreeSpinDialog::create() { return createAutoreleased<FreeSpinDialog>(); }

bool FreeSpinDialog::init() {
  if (!CelebrationLayer::init()) return false;
  Dispather::event("freespin");
  Util::playEffect("sfx/freespin");
  dimmer_->runAction(FadeTo::create(0.3f, 120));
  animation_ = addSkeleton("free_spins", {W() / 2, H() / 2}, {});
  // This overlay follows the clock, not the skeleton, whose end callback is empty. Counted from
  // the start of this sequence, the sweep runs from 0.5 to 1.3 s, the skeleton fades until 1.5 s,
  // the dimmer fades from 2.0 to 2.3 s, and then the overlay is removed.
  runAction(Sequence::create({DelayTime::create(0.5f), CallFunc::create([this] {
                                lightSweep(H() / 2 + 200, [this] { animation_->runAction(FadeTo::create(0.2f, 0)); });
                              }),
                              DelayTime::create(1.5f), TargetedAction::create(dimmer_, FadeTo::create(0.3f, 0)),
                              RemoveSelf::create()}));
  return true;
}

// ---- WinDialog ----------------------------------------------------------------------------

WinDialog* WinDialog::create() { return createAutoreleased<WinDialog>(); }

bool WinDialog::init() {
  if (!CelebrationLayer::init()) return false;
  content_ = Layer::create();
  content_->setName("content");
  addChild(content_);
  struct Bar {
    const char* picture;
    Vec2 rest;
    int sign;  // start = rest + sign × (dx, dy); it flies by −sign × (dx, dy)
  };
  const Bar bars[] = {{"winbar_upper.png", {973, H() - 245}, -1},
                      {"winbar_youwin.png", {966.5f, H() - 364.5f}, +1},
                      {"winbar_fontbg.png", {1026, H() - 589.5f}, -1},
                      {"winbar_floor.png", {1045, H() - 752}, +1}};
  // Bars start displaced and are stored with the opposite sign for show. winbar_upper has sign -1,
  // so it starts at rest - (kDx, kDy) and later flies by +(kDx, kDy). A missing picture is skipped
  // in both vectors, which keeps their indices matched.
  for (const Bar& bar : bars) {
    Sprite* sprite = Sprite::create(bar.picture);
    if (!sprite) continue;
    sprite->setPosition(bar.rest + Vec2(kDx, kDy) * static_cast<float>(bar.sign));
    content_->addChild(sprite);
    bars_.push_back(sprite);
    barSigns_.push_back(-bar.sign);
  }
  label_ = CCBMFontEx::create(0, "fnt_megawin.fnt");
  if (label_) {
    label_->setPosition(1073.5f, H() - 581.5f);
    label_->setRotation(-10);
    label_->setVisible(false);
    content_->addChild(label_);
  }
  runAction(Sequence::create({DelayTime::create(0.6f), CallFunc::create([this] { show(); })}));
  return true;
}

void WinDialog::show() {
  Util::playEffect("you_win_fly");
  runAction(Sequence::create({DelayTime::create(0.3f), CallFunc::create([] { Util::playEffect("sfx/win"); })}));
  dimmer_->runAction(FadeTo::create(0.1f, 160));
  if (MoneyRain* rain = MoneyRain::create()) content_->addChild(rain);
  for (size_t i = 0; i < bars_.size(); ++i) {
    const float s = static_cast<float>(barSigns_[i]);
    // The first move brings the bar to its rest position; the second drifts it on by a thirtieth
    // of that distance. Together they last 0.6 + 5.0 = 5.6 s, the same as the dismissal timer
    // below.
    bars_[i]->runAction(Sequence::create({EaseBackOut::create(MoveBy::create(0.6f, Vec2(kDx, kDy) * s)),
                                          EaseBackOut::create(MoveBy::create(5.0f, Vec2(kDx / 30, kDy / 30) * s))}));
  }
  if (label_) {
    // The amount is read once, when show runs 0.6 s after the dialog starts, so it must be stored
    // by then. A missing setting reads as "0".
    const int64_t total = Util::atollEx(UserDefaultSQL::getInstance()->getStringForKey(keys::winCoins, "0"));
    label_->runAction(Sequence::create({DelayTime::create(0.6f), Show::create(), CallFunc::create([this, total] {
                                          label_->update2Value(total, true);
                                          Util::playEffect("you_win");
                                        })}));
  }
  scheduleOnce([this](float dt) { dismiss(dt); }, 5.6f, "dismiss_windialog");
}

void WinDialog::dismiss(float) {
  if (dismissed_) return;
  dismissed_ = true;
  // close_ may drop the last reference to this dialog; keep holds it until removeFromParent has
  // returned.
  RefPtr<WinDialog> keep(this);
  if (close_) close_();
  removeFromParent();
}

// ---- LevelupDialog ------------------------------------------------------------------------

LevelupDialog* LevelupDialog::create() { return createAutoreleased<LevelupDialog>(); }

bool LevelupDialog::init() {
  if (!CelebrationLayer::init()) return false;
  modal_->setTouchHook([this] { _dimiss(); });
  content_ = Layer::create();
  content_->setName("content");
  addChild(content_);
  Util::playEffect("sfx/levelup");
  background_ = Sprite::create("img_reward_bg.png");
  if (background_) {
    background_->setPosition(960.5f, H() - 540.5f);
    background_->setCascadeOpacityEnabled(true);
    background_->setOpacity(0);
    background_->setScale(2.0f);
    content_->addChild(background_);
    if (Sprite* context = Sprite::create("img_reward_context.png")) {
      const Size bg = background_->getContentSize();
      context->setPosition(0.7f * bg.width, 0.52f * bg.height);
      background_->addChild(context);
      context->runAction(Util::waveForEver(0.2f, 0.05f, 0.05f, 1.0f));
    }
  }
  _show();
  for (int i = 0; i < kPoolSize; ++i) pool_.push_back(makeFirework({0, 0}));
  bursts_ = 0;
  runAction(Sequence::create({DelayTime::create(0.3f), CallFunc::create([this] { displayFireWorks(); })}));
  return true;
}

void LevelupDialog::_show() {
  dimmer_->runAction(FadeTo::create(0.3f, 100));
  if (!background_) return;
  background_->runAction(Sequence::create(
      {Spawn::create({FadeTo::create(0.3f, 255), EaseBackOut::create(ScaleTo::create(0.3f, 1.0f))}),
       CallFunc::create([] { shakeRunningScene(0.3f, 3); }), DelayTime::create(0.3f), ScaleTo::create(0.03f, 1.05f),
       ScaleTo::create(0.03f, 1.0f)}));
}

ParticleSystem* LevelupDialog::makeFirework(Vec2 at) {
  ParticleSystem* system = ParticleSystem::create("ps_fireworks.plist");
  // A finished system has to stay in the tree, because _reuseFireworks restarts it; stopSystem
  // below keeps a new one from emitting until then.
  system->setAutoRemoveOnFinish(false);
  system->setGlobalZOrder(1.0f);
  system->setPosition(at);
  system->stopSystem();
  addChild(system);
  return system;
}

void LevelupDialog::displayFireWorks() {
  for (int i = 0; i < kBursts; ++i) {
    // Burst i starts at 0.1 + 0.15 × i s plus a random part below 0.1 s: i = 2 gives 0.4 to 0.5 s.
    // The random part is smaller than the spacing, so bursts stay in order.
    const float at = 0.1f + 0.1f * uniform01() + 0.15f * static_cast<float>(i);
    runAction(Sequence::create({DelayTime::create(at), CallFunc::create([this] { _reuseFireworks(); })}));
  }
  runAction(Sequence::create({DelayTime::create(0.5f), CallFunc::create([] { Util::playEffect("fw_total"); })}));
}

void LevelupDialog::_reuseFireworks() {
  const int old = bursts_;
  bursts_ += 1;
  // Limits the sound to the ends of the series: old values 0, 1 and 2, then 26 and above.
  if (bursts_ <= 3 || 29 - old <= 3) {
    Util::playEffect("fw");
    ++fwSounds_;
  }
  const float x = (0.2f + 0.6f * uniform01()) * W();
  const float y = (0.3f + 0.6f * uniform01()) * H();
  for (ParticleSystem* system : pool_) {
    if (!system->isActive()) {
      system->setPosition(x, y);
      system->resetSystem();
      return;
    }
  }
  // The pooled systems are all still busy, so one more joins them; the pool grows to the largest
  // number of bursts active at once.
  ParticleSystem* extra = makeFirework({x, y});
  extra->resetSystem();
  pool_.push_back(extra);
}

void LevelupDialog::_dimiss() {
  // A second tap during the closing animation closes nothing more.
  if (dismissing_) return;
  dismissing_ = true;
  Util::playEffect("dialog_dismiss");
  // The background's part is optional. With it the spawn lasts 0.3 s, its longest action; without
  // it 0.25 s, and the overlay still closes.
  std::vector<FiniteTimeAction*> together{TargetedAction::create(dimmer_, FadeTo::create(0.25f, 0))};
  if (background_) {
    background_->setBlendFunc(BlendFunc::additive());
    together.push_back(TargetedAction::create(
        background_, Spawn::create({ScaleTo::create(0.3f, 3.0f), FadeTo::create(0.25f, 0)})));
  }
  runAction(Sequence::create({Spawn::create(together), CallFunc::create([this] {
                                RefPtr<LevelupDialog> keep(this);
                                if (close_) close_();
                              }),
                              RemoveSelf::create()}));
}

// ---- BonusDialog --------------------------------------------------------------------------

BonusDialog* BonusDialog::create() { return createAutoreleased<BonusDialog>(); }

bool BonusDialog::init() {
  if (!CelebrationLayer::init()) return false;
  dimmer_->setCascadeOpacityEnabled(true);
  dimmer_->runAction(FadeTo::create(0.3f, 150));
  Layer* holder = Layer::create();
  container_ = Node::create();
  // The full size and centred anchor make _circling scale and turn the symbols about the middle of
  // the screen, while their positions remain in design coordinates.
  container_->setContentSize({W(), H()});
  container_->setAnchorPoint({0.5f, 0.5f});
  container_->setPosition(W() / 2, H() / 2);
  container_->setCascadeOpacityEnabled(true);
  container_->setName("container");
  holder->addChild(container_);
  addChild(holder);
  return true;
}

// Spreads n points evenly on a circle of radius H() / 4 about the centre. With n = 4, index 0 lies
// to the right of the centre and index 1 a quarter turn on, at (W() / 2, H() / 2 + H() / 4). An n
// of 0 counts as 1 to avoid a division by zero.
Vec2 BonusDialog::targetOf(int i, int n) {
  const double a = 2.0 * M_PI * i / (n > 0 ? n : 1);
  return {static_cast<float>(W() / 2 + H() / 4 * std::cos(a)), static_cast<float>(H() / 2 + H() / 4 * std::sin(a))};
}

void BonusDialog::prepare(const std::vector<std::string>& pictures, const std::vector<Vec2>& positions) {
  const int n = static_cast<int>(pictures.size());
  // Each sprite keeps its index in pictures, so a missing one leaves a gap in the circle and in
  // the timing instead of shifting the rest.
  std::vector<std::pair<Sprite*, int>> flying;
  for (int i = 0; i < n; ++i) {
    Sprite* sprite = Util::create(pictures[i], true);
    if (!sprite) {
      log("bonus dialog: no frame %s; that symbol does not fly", pictures[i].c_str());
      continue;
    }
    sprite->setCascadeOpacityEnabled(true);
    sprite->setPosition(i < static_cast<int>(positions.size()) ? positions[i] : Vec2(W() / 2, H() / 2));
    container_->addChild(sprite);
    flying.emplace_back(sprite, i);
  }
  if (flying.empty()) {
    _circling();
    return;
  }
  for (size_t k = 0; k < flying.size(); ++k) {
    auto [sprite, i] = flying[k];
    const Vec2 target = targetOf(i, n);
    const std::string picture = pictures[i];
    // Symbol i sets off at 0.5 × i s, flies for 0.3 s, splashes and swells for 0.06 s. With three
    // symbols the last lands at 1.3 s and _circling starts at 1.36 s.
    std::vector<FiniteTimeAction*> steps{
        DelayTime::create(0.5f * static_cast<float>(i)), EaseSineIn::create(MoveTo::create(0.3f, target)),
        CallFunc::create([this, picture, target] { splash(picture, target); }), ScaleTo::create(0.03f, 1.05f),
        ScaleTo::create(0.03f, 1.0f)};
    // Only the last sprite starts the closing; its delay is the longest, so the others have
    // landed.
    if (k + 1 == flying.size()) steps.push_back(CallFunc::create([this] { _circling(); }));
    sprite->runAction(Sequence::create(steps));
  }
}

void BonusDialog::splash(const std::string& picture, Vec2 at) {
  Util::playEffect("bonus_splash");
  if (Sprite* copy = Util::create(picture, true)) {
    copy->setBlendFunc(BlendFunc::additive());
    copy->setPosition(at);
    container_->addChild(copy);
    copy->runAction(Sequence::create(
        {Spawn::create({ScaleTo::create(0.3f, 3.0f), FadeTo::create(0.3f, 0)}), RemoveSelf::create()}));
  }
  shakeRunningScene(0.3f, 10);
}

void BonusDialog::_circling() {
  // Shrinking, fading and two full turns (720°) all take one second; dismiss hangs on the turn and
  // therefore runs at the end.
  container_->runAction(Spawn::create(
      {EaseSineIn::create(ScaleTo::create(1.0f, 0.0f)), FadeTo::create(1.0f, 0),
       Sequence::create({EaseSineIn::create(RotateBy::create(1.0f, 720)), CallFunc::create([this] { dismiss(); })})}));
}

void BonusDialog::dismiss() {
  if (dismissed_) return;
  dismissed_ = true;
  // The call comes from an action on container_, a child of this dialog, so keep must hold the
  // dialog while close_ and the removal run.
  RefPtr<BonusDialog> keep(this);
  if (close_) close_();
  removeFromParent();
}
