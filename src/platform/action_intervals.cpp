/*
 * Changes node properties over time: position, scale, rotation, opacity, colour, turn, progress
 * and sprite frames. Usually init() stores the goal, startWithTarget() reads the node's present
 * value, and update(t) writes a value worked out from start and goal, not from the last frame. An
 * action run again therefore tends to start from where the node is by then. Shake and Animate also
 * put something back when stopped.
 */
#include "platform/action_intervals.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/action_support.h"
#include "platform/log.h"
#include "platform/node.h"
#include "platform/progress_timer.h"
#include "platform/sprite.h"

namespace engine {

using detail::kActionTimeEpsilon;
using detail::lerp;
using detail::make;

namespace {

// One generator shared by all shakes. The fixed seed makes the offsets repeat from run to run
// until setRandomSeed() changes it.
std::minstd_rand& shakeRandom() {
  static std::minstd_rand generator(20260101u);
  return generator;
}

}  // namespace

DelayTime* DelayTime::create(float duration) { return make<DelayTime>(duration); }

MoveBy* MoveBy::create(float duration, Vec2 delta) { return make<MoveBy>(duration, delta); }
bool MoveBy::init(float duration, Vec2 delta) {
  delta_ = delta;
  return initWithDuration(duration);
}
void MoveBy::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  start_ = target->getPosition();
}
// Writes an absolute position, so two moves on one node at the same time overwrite each other
// instead of adding up.
void MoveBy::update(float t) { target_->setPosition(start_ + delta_ * t); }

MoveTo* MoveTo::create(float duration, Vec2 position) { return make<MoveTo>(duration, position); }
bool MoveTo::init(float duration, Vec2 position) {
  end_ = position;
  return initWithDuration(duration);
}
// The base start fills start_, so it must come first; the rest is a MoveBy over the distance left.
void MoveTo::startWithTarget(Node* target) {
  MoveBy::startWithTarget(target);
  delta_ = end_ - start_;
}

ScaleTo* ScaleTo::create(float duration, float sx, float sy) { return make<ScaleTo>(duration, sx, sy); }
bool ScaleTo::init(float duration, float sx, float sy) {
  endX_ = sx;
  endY_ = sy;
  return initWithDuration(duration);
}
void ScaleTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  startX_ = target->getScaleX();
  startY_ = target->getScaleY();
}
void ScaleTo::update(float t) { target_->setScale(lerp(startX_, endX_, t), lerp(startY_, endY_, t)); }

ScaleBy* ScaleBy::create(float duration, float sx, float sy) { return make<ScaleBy>(duration, sx, sy); }
bool ScaleBy::init(float duration, float sx, float sy) {
  factorX_ = sx;
  factorY_ = sy;
  return initWithDuration(duration);
}
// The factor applies to the scale found at the start: from 0.5 with factor 2 it ends at 1, and a
// second run ends at 2.
void ScaleBy::startWithTarget(Node* target) {
  ScaleTo::startWithTarget(target);
  endX_ = startX_ * factorX_;
  endY_ = startY_ * factorY_;
}

RotateTo* RotateTo::create(float duration, float degrees) { return make<RotateTo>(duration, degrees); }
bool RotateTo::init(float duration, float degrees) {
  end_ = degrees;
  return initWithDuration(duration);
}
void RotateTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  start_ = target->getRotation();
}
// Plain interpolation in degrees, not the shortest way round: from 350 to 10 it turns back through
// 180.
void RotateTo::update(float t) { target_->setRotation(lerp(start_, end_, t)); }

RotateBy* RotateBy::create(float duration, float degrees) { return make<RotateBy>(duration, degrees); }
bool RotateBy::init(float duration, float degrees) {
  delta_ = degrees;
  return initWithDuration(duration);
}
void RotateBy::startWithTarget(Node* target) {
  RotateTo::startWithTarget(target);
  end_ = start_ + delta_;
}

FadeTo* FadeTo::create(float duration, uint8_t opacity) { return make<FadeTo>(duration, opacity); }
bool FadeTo::init(float duration, uint8_t opacity) {
  end_ = opacity;
  return initWithDuration(duration);
}
void FadeTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  start_ = target->getOpacity();
}
void FadeTo::update(float t) {
  // Rounds to the nearest whole opacity: from 0 to 255, t = 0.5 gives 127.5 and so 128.
  target_->setOpacity(static_cast<uint8_t>(std::lround(lerp(start_, end_, t))));
}
// Starts from the opacity the node has, so a node already at 255 shows no change; set it to 0
// first for a full fade.
FadeIn* FadeIn::create(float duration) {
  auto* a = new (std::nothrow) FadeIn();
  if (!a) return nullptr;
  a->init(duration, 255);
  a->autorelease();
  return a;
}
FadeOut* FadeOut::create(float duration) {
  auto* a = new (std::nothrow) FadeOut();
  if (!a) return nullptr;
  a->init(duration, 0);
  a->autorelease();
  return a;
}

TintTo* TintTo::create(float duration, uint8_t r, uint8_t g, uint8_t b) {
  return make<TintTo>(duration, Color3B{r, g, b});
}
bool TintTo::init(float duration, Color3B color) {
  end_ = color;
  return initWithDuration(duration);
}
void TintTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  start_ = target->getColor();
}
void TintTo::update(float t) {
  auto c = [t](uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::lround(lerp(a, b, t))); };
  target_->setColor({c(start_.r, end_.r), c(start_.g, end_.g), c(start_.b, end_.b)});
}

TintBy* TintBy::create(float duration, int16_t dr, int16_t dg, int16_t db) { return make<TintBy>(duration, dr, dg, db); }
bool TintBy::init(float duration, int16_t dr, int16_t dg, int16_t db) {
  dr_ = dr;
  dg_ = dg;
  db_ = db;
  return initWithDuration(duration);
}
void TintBy::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  start_ = target->getColor();
}
void TintBy::update(float t) {
  auto c = [t](uint8_t a, int16_t d) {
    // Clamped before the narrowing cast, which would otherwise wrap: 200 + 100 gives 255, not 44.
    return static_cast<uint8_t>(std::clamp<long>(std::lround(a + d * t), 0, 255));
  };
  target_->setColor({c(start_.r, dr_), c(start_.g, dg_), c(start_.b, db_)});
}

JumpBy* JumpBy::create(float duration, Vec2 delta, float height, int jumps) {
  return make<JumpBy>(duration, delta, height, jumps);
}
bool JumpBy::init(float duration, Vec2 delta, float height, int jumps) {
  delta_ = delta;
  height_ = height;
  jumps_ = std::max(1, jumps);
  return initWithDuration(duration);
}
void JumpBy::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  start_ = target->getPosition();
}
// Height follows the parabola 4f(1 - f) within a jump, on top of the straight path. With 2 jumps,
// t = 0.25 gives frac = 0.5, the full height; t = 0.5 gives 0, a landing.
void JumpBy::update(float t) {
  float frac = std::fmod(t * static_cast<float>(jumps_), 1.0f);
  // Keeps the node on the straight path at the end, also when a Back curve hands in a t above 1.
  if (t >= 1.0f) frac = 0;
  float y = height_ * 4 * frac * (1 - frac);
  target_->setPosition(start_ + delta_ * t + Vec2(0, y));
}

JumpTo* JumpTo::create(float duration, Vec2 position, float height, int jumps) {
  return make<JumpTo>(duration, position, height, jumps);
}
bool JumpTo::init(float duration, Vec2 position, float height, int jumps) {
  end_ = position;
  return JumpBy::init(duration, {}, height, jumps);
}
void JumpTo::startWithTarget(Node* target) {
  JumpBy::startWithTarget(target);
  delta_ = end_ - start_;
}

BezierBy* BezierBy::create(float duration, const BezierConfig& config) { return make<BezierBy>(duration, config); }
bool BezierBy::init(float duration, const BezierConfig& config) {
  config_ = config;
  return initWithDuration(duration);
}
void BezierBy::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  start_ = target->getPosition();
  relative_ = config_;
}
// Cubic Bezier per axis. The first point is 0 because the curve is an offset from start_, so t = 0
// gives start_ and t = 1 gives start_ plus endPosition.
void BezierBy::update(float t) {
  auto bez = [t](float a, float b, float c, float d) {
    float u = 1 - t;
    return u * u * u * a + 3 * t * u * u * b + 3 * t * t * u * c + t * t * t * d;
  };
  float x = bez(0, relative_.controlPoint1.x, relative_.controlPoint2.x, relative_.endPosition.x);
  float y = bez(0, relative_.controlPoint1.y, relative_.controlPoint2.y, relative_.endPosition.y);
  target_->setPosition(start_ + Vec2(x, y));
}

BezierTo* BezierTo::create(float duration, const BezierConfig& config) {
  auto* a = new (std::nothrow) BezierTo();
  if (!a) return nullptr;
  a->init(duration, config);
  a->autorelease();
  return a;
}
void BezierTo::startWithTarget(Node* target) {
  BezierBy::startWithTarget(target);
  // Turns absolute points into offsets. config_ stays untouched, so a run from another place is
  // computed afresh.
  relative_ = {config_.controlPoint1 - start_, config_.controlPoint2 - start_, config_.endPosition - start_};
}

OrbitCamera* OrbitCamera::create(float duration, float startAngle, float deltaAngle) {
  return make<OrbitCamera>(duration, startAngle, deltaAngle);
}
bool OrbitCamera::init(float duration, float startAngle, float deltaAngle) {
  start_ = startAngle;
  delta_ = deltaAngle;
  return initWithDuration(duration);
}
// Begins at the given angle, whatever turn the node had before.
void OrbitCamera::update(float t) { target_->setTurnY(start_ + delta_ * t); }

ProgressTo* ProgressTo::create(float duration, float percent) { return make<ProgressTo>(duration, percent); }
bool ProgressTo::init(float duration, float percent) {
  to_ = percent;
  return initWithDuration(duration);
}
void ProgressTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  auto* timer = dynamic_cast<ProgressTimer*>(target);
  // On a node that is not a ProgressTimer the action only takes up time.
  from_ = timer ? timer->getPercentage() : 0;
}
void ProgressTo::update(float t) {
  if (auto* timer = dynamic_cast<ProgressTimer*>(target_)) timer->setPercentage(lerp(from_, to_, t));
}

ProgressFromTo* ProgressFromTo::create(float duration, float fromPercent, float toPercent) {
  auto* a = new (std::nothrow) ProgressFromTo();
  if (!a) return nullptr;
  a->init(duration, toPercent);
  a->fixedFrom_ = fromPercent;
  a->autorelease();
  return a;
}
void ProgressFromTo::startWithTarget(Node* target) {
  ProgressTo::startWithTarget(target);
  // Overrides the percentage the base has just read from the timer, so the order matters.
  from_ = fixedFrom_;
}

Shake* Shake::create(float duration, float strengthX, float strengthY, float step) {
  return make<Shake>(duration, strengthX, strengthY, step);
}
bool Shake::init(float duration, float strengthX, float strengthY, float step) {
  // The sign is dropped because the distributions in update() need a lower bound not above the
  // upper.
  strengthX_ = std::fabs(strengthX);
  strengthY_ = std::fabs(strengthY);
  step_ = std::max(0.0f, step);
  return initWithDuration(duration);
}
void Shake::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  start_ = target->getPosition();
  nextChange_ = 0;
}
void Shake::stop() {
  // Stopped early (the node left the scene, stopAllActions): still put it back.
  if (target_) target_->setPosition(start_);
  ActionInterval::stop();
}
// Picks a new offset from start_ when step_ seconds have passed and holds it in between. With
// step_ 0.1, a change at now = 0.05 sets the next for 0.15; with step_ 0 the offset changes at
// every update.
void Shake::update(float t) {
  if (t >= 1.0f) {
    target_->setPosition(start_);
    return;
  }
  const double now = static_cast<double>(t) * duration_;
  if (now + kActionTimeEpsilon < nextChange_) return;
  nextChange_ = now + step_;
  std::uniform_real_distribution<float> dx(-strengthX_, strengthX_), dy(-strengthY_, strengthY_);
  auto& rng = shakeRandom();
  // An axis without strength stays still and draws no random number.
  float ox = strengthX_ > 0 ? dx(rng) : 0, oy = strengthY_ > 0 ? dy(rng) : 0;
  target_->setPosition(start_ + Vec2(ox, oy));
}
void Shake::setRandomSeed(unsigned seed) { shakeRandom().seed(seed); }

// --- Animate ---

Animate* Animate::create(Animation* animation) { return make<Animate>(animation); }
// Refuses an empty animation, which lets update() take the index modulo n.
bool Animate::init(Animation* animation) {
  if (!animation || animation->getFrames().empty()) {
    log("Animate: an animation with frames is needed");
    return false;
  }
  animation_ = animation;
  animation_->retain();
  return initWithDuration(animation->getDuration());
}
Animate::~Animate() {
  if (animation_) animation_->release();
  if (original_) original_->release();
}
Action* Animate::clone() const { return create(animation_); }
void Animate::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  if (original_) original_->release();
  original_ = nullptr;
  auto* sprite = dynamic_cast<Sprite*>(target);
  if (sprite && animation_->getRestoreOriginalFrame() && sprite->getSpriteFrame()) {
    original_ = sprite->getSpriteFrame();
    original_->retain();
  }
  // Not a valid index, so the first update sets a frame even if it is frame 0.
  lastFrame_ = -1;
}
void Animate::stop() {
  auto* sprite = dynamic_cast<Sprite*>(target_);
  // Needs target_, so it runs before the base clears it. original_ is set only if the animation
  // asks for the restore.
  if (sprite && original_) sprite->setSpriteFrame(original_);
  ActionInterval::stop();
}
void Animate::update(float t) {
  auto* sprite = dynamic_cast<Sprite*>(target_);
  if (!sprite) return;
  const auto& frames = animation_->getFrames();
  const size_t n = frames.size();
  const unsigned loops = std::max(1u, animation_->getLoops());
  double pos = std::min(0.999999, static_cast<double>(t)) * static_cast<double>(n * loops);
  int index = static_cast<int>(static_cast<size_t>(pos) % n);
  // At the end the last frame stands, unless stop() restores the original.
  if (t >= 1.0f) index = static_cast<int>(n - 1);
  if (index != lastFrame_) {
    lastFrame_ = index;
    sprite->setSpriteFrame(frames[static_cast<size_t>(index)]);
  }
}

}  // namespace engine
