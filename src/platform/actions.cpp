/*
 * Carries out the actions: timing, containers, instant actions, property changes and easing.
 * ActionInterval::step turns elapsed seconds into a share t of the duration and hands it to
 * update; containers turn their own t into a t for their parts, and eases bend t on the way to the
 * inner action. A part must be started before it is updated and stopped before it is started
 * again. stop clears target_, and the containers use this as their sign that a part has ended the
 * whole run. Containers retain their parts and release them in the destructor.
 */
#include "platform/actions.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/log.h"
#include "platform/node.h"
#include "platform/progress_timer.h"
#include "platform/sprite.h"

namespace engine {

namespace {
// Tolerance in seconds for reaching an end, since sums of frame times rarely hit it exactly. With
// a duration of 0.5, an elapsed time of 0.49995 already counts as finished.
constexpr double kTimeEpsilon = 1e-4;

// One generator for all shakes, built on first use with a fixed seed, so the offsets come in the
// same order on each run of the program unless setRandomSeed changes it.
std::minstd_rand& shakeRandom() {
  static std::minstd_rand generator(20260101u);
  return generator;
}

template <class T, class... Args>
T* make(Args&&... args) {
  return createAutoreleased<T>(std::forward<Args>(args)...);
}

// Checks the whole list before it retains anything, so on failure out is untouched and no
// reference has to be given back. An empty list is accepted and yields a container of duration 0.
bool collect(const std::vector<FiniteTimeAction*>& in, std::vector<FiniteTimeAction*>& out, const char* who) {
  for (FiniteTimeAction* a : in) {
    if (!a) {
      log("%s: a part is missing; the action is not made", who);
      return false;
    }
  }
  out = in;
  for (FiniteTimeAction* a : out) a->retain();
  return true;
}

// Clones part by part, so the copy of a container shares no running state with the source.
std::vector<FiniteTimeAction*> clones(const std::vector<FiniteTimeAction*>& in) {
  std::vector<FiniteTimeAction*> out;
  out.reserve(in.size());
  for (FiniteTimeAction* a : in) out.push_back(static_cast<FiniteTimeAction*>(a->clone()));
  return out;
}

float lerp(float a, float b, float t) { return a + (b - a) * t; }
}  // namespace

// --- base ---

void Action::startWithTarget(Node* target) {
  target_ = target;
  // Kept after stop clears target_, so the manager can still find the list the action belongs to.
  // The manager sets it in addAction; a part inside a container gets it at its first start.
  if (!originalTarget_) originalTarget_ = target;
}

// Overrides that still need the node must use it before they call this.
void Action::stop() { target_ = nullptr; }

bool ActionInterval::initWithDuration(float duration) {
  // A negative duration becomes 0, which makes the action finish in its first step.
  duration_ = std::max(0.0f, duration);
  elapsed_ = 0;
  return true;
}

void ActionInterval::startWithTarget(Node* target) {
  Action::startWithTarget(target);
  // Lets the same object run again, as the repeating containers do.
  elapsed_ = 0;
}

void ActionInterval::step(float dt) {
  elapsed_ += dt;
  // For a duration of 2 and 0.5 seconds elapsed t is 0.25. A zero duration goes straight to 1
  // without a division.
  float t = duration_ > 0 ? static_cast<float>(std::min(1.0, elapsed_ / duration_)) : 1.0f;
  // Uses the same test as isDone, so an action that reports itself done has had an update with
  // exactly 1 and stands at its end value.
  if (elapsed_ >= duration_ - kTimeEpsilon) t = 1.0f;
  update(t);
}

bool ActionInterval::isDone() const { return elapsed_ >= duration_ - kTimeEpsilon; }

void ActionInstant::startWithTarget(Node* target) {
  Action::startWithTarget(target);
  done_ = false;
}

void ActionInstant::step(float) { update(1); }

// Ignores t, so even an update with 0 fires the action. The flag limits it to once per start, and
// it is set before execute so that a nested call cannot fire it again.
void ActionInstant::update(float) {
  if (done_) return;
  done_ = true;
  execute();
}

// --- Sequence ---

Sequence* Sequence::create(std::initializer_list<FiniteTimeAction*> actions) {
  return make<Sequence>(std::vector<FiniteTimeAction*>(actions));
}
Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) { return make<Sequence>(actions); }

bool Sequence::init(const std::vector<FiniteTimeAction*>& actions) {
  if (!collect(actions, actions_, "Sequence")) return false;
  double total = 0;
  for (FiniteTimeAction* a : actions_) {
    // Each start is the sum of the durations before it: parts of 1, 0.5 and 2 seconds start at 0,
    // 1 and 1.5, and the total is 3.5.
    starts_.push_back(total);
    total += a->getDuration();
  }
  return initWithDuration(static_cast<float>(total));
}

Sequence::~Sequence() {
  for (FiniteTimeAction* a : actions_) a->release();
}

Action* Sequence::clone() const { return create(clones(actions_)); }

// Starts no part yet. Each one is started when its turn comes, so that it reads the node as its
// predecessor left it.
void Sequence::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  current_ = 0;
  currentStarted_ = false;
}

void Sequence::stop() {
  // Earlier parts were stopped when they ended and later ones have not started, so the current
  // part is the one to stop.
  if (current_ < actions_.size() && currentStarted_) actions_[current_]->stop();
  ActionInterval::stop();
}

// Ends as many parts as the time covers, so a long frame skips none. With parts of 1, 0.5 and 2
// seconds and t = 0.4, now is 1.4: the first part gets 1 and is stopped, the second is started and
// gets 0.4 / 0.5 = 0.8. current_ does not go back when an ease around the sequence lowers t.
void Sequence::update(float t) {
  // The total was rounded to float, so now could fall just short of the sum of the parts; at t = 1
  // the rest is finished regardless.
  const bool finishAll = t >= 1.0f;
  const double now = static_cast<double>(t) * duration_;
  // Copied because a part may clear target_ while it runs.
  Node* target = target_;
  while (current_ < actions_.size()) {
    FiniteTimeAction* part = actions_[current_];
    const double start = starts_[current_], d = part->getDuration();
    if (!currentStarted_) {
      currentStarted_ = true;
      part->startWithTarget(target);
    }
    if (finishAll || now >= start + d - kTimeEpsilon) {
      part->update(1);
      if (!target_) return;  // the part removed the node and with it this sequence
      part->stop();
      ++current_;
      currentStarted_ = false;
      continue;
    }
    // now may lie slightly before the start, because the previous part was allowed to end within
    // the tolerance; the clamp keeps the part from getting a negative share.
    part->update(static_cast<float>(std::max(0.0, (now - start) / d)));
    break;
  }
}

// --- Spawn ---

Spawn* Spawn::create(std::initializer_list<FiniteTimeAction*> actions) {
  return make<Spawn>(std::vector<FiniteTimeAction*>(actions));
}
Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) { return make<Spawn>(actions); }

bool Spawn::init(const std::vector<FiniteTimeAction*>& actions) {
  if (!collect(actions, actions_, "Spawn")) return false;
  float longest = 0;
  // The spawn lasts as long as its longest part; shorter ones end earlier and are marked in
  // finished_.
  for (FiniteTimeAction* a : actions_) longest = std::max(longest, a->getDuration());
  finished_.assign(actions_.size(), false);
  return initWithDuration(longest);
}

Spawn::~Spawn() {
  for (FiniteTimeAction* a : actions_) a->release();
}

Action* Spawn::clone() const { return create(clones(actions_)); }

// Starts the parts together, before the first update, so they read the node before any of them has
// changed it through update.
void Spawn::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  for (size_t i = 0; i < actions_.size(); ++i) {
    finished_[i] = false;
    actions_[i]->startWithTarget(target);
  }
}

void Spawn::stop() {
  for (size_t i = 0; i < actions_.size(); ++i)
    if (!finished_[i]) actions_[i]->stop();
  ActionInterval::stop();
}

// Gives each part a share of its own duration. With parts of 1 and 2 seconds and t = 0.75, now is
// 1.5: the first gets a final 1 and is stopped, the second gets 0.75.
void Spawn::update(float t) {
  const double now = static_cast<double>(t) * duration_;
  for (size_t i = 0; i < actions_.size(); ++i) {
    if (finished_[i]) continue;
    const double d = actions_[i]->getDuration();
    bool end = t >= 1.0f || now >= d - kTimeEpsilon;
    actions_[i]->update(end ? 1.0f : static_cast<float>(now / d));
    // The part has ended this spawn. stop has then already dealt with the unfinished parts, so
    // they must not be updated further.
    if (!target_) return;
    if (end) {
      finished_[i] = true;
      actions_[i]->stop();
    }
  }
}

// --- Repeat ---

Repeat* Repeat::create(FiniteTimeAction* action, unsigned times) { return make<Repeat>(action, times); }

bool Repeat::init(FiniteTimeAction* action, unsigned times) {
  if (!action) {
    log("Repeat: no action to repeat");
    return false;
  }
  inner_ = action;
  inner_->retain();
  times_ = times;
  // With times 0 the duration is 0 and the inner action is neither started nor updated.
  return initWithDuration(action->getDuration() * static_cast<float>(times));
}

Repeat::~Repeat() {
  if (inner_) inner_->release();
}

Action* Repeat::clone() const { return create(static_cast<FiniteTimeAction*>(inner_->clone()), times_); }

void Repeat::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  count_ = 0;
  if (times_ > 0) inner_->startWithTarget(target);
}

void Repeat::stop() {
  // count_ is the number of completed rounds, so a smaller value than times_ means that a round is
  // still open.
  if (count_ < times_) inner_->stop();
  ActionInterval::stop();
}

// Closes the rounds whose end has passed, then updates the open one. With rounds of 0.5 seconds,
// four times, t = 0.6 gives now = 1.2: rounds one and two are closed, and the third gets (1.2 -
// 1.0) / 0.5 = 0.4.
void Repeat::update(float t) {
  const double d = inner_->getDuration();
  const double now = static_cast<double>(t) * duration_;
  Node* target = target_;
  while (count_ < times_ && (t >= 1.0f || now >= (count_ + 1) * d - kTimeEpsilon)) {
    inner_->update(1);
    if (!target_) return;
    inner_->stop();
    // The new start reads the node again, so relative actions add up: a MoveBy of 10 repeated
    // three times moves by 30. After the last round nothing is restarted.
    if (++count_ < times_) inner_->startWithTarget(target);
  }
  // An inner action of duration 0 has its rounds closed by the loop; the test on d avoids a
  // division by zero.
  if (count_ < times_ && d > 0) inner_->update(static_cast<float>(std::max(0.0, (now - count_ * d) / d)));
}

// --- RepeatForever ---

RepeatForever* RepeatForever::create(ActionInterval* action) { return make<RepeatForever>(action); }

bool RepeatForever::init(ActionInterval* action) {
  if (!action) {
    log("RepeatForever: no action to repeat");
    return false;
  }
  inner_ = action;
  inner_->retain();
  return true;
}

RepeatForever::~RepeatForever() {
  if (inner_) inner_->release();
}

Action* RepeatForever::clone() const { return create(static_cast<ActionInterval*>(inner_->clone())); }

void RepeatForever::startWithTarget(Node* target) {
  Action::startWithTarget(target);
  inner_->startWithTarget(target);
}

void RepeatForever::stop() {
  inner_->stop();
  Action::stop();
}

// Drives the inner action through step, not update, so the inner action keeps its own clock. With
// a round of 1 second, 0.95 elapsed and a frame of 0.1, the next round begins 0.05 in.
void RepeatForever::step(float dt) {
  inner_->step(dt);
  // The inner step may have stopped this action; restarting the inner one would then bring it back
  // to life on no node.
  if (!target_ || !inner_->isDone()) return;
  // Time beyond the end of one round carries into the next, so the rhythm does not drift.
  double over = inner_->getElapsed() - inner_->getDuration();
  inner_->stop();
  inner_->startWithTarget(target_);
  // The leftover had to be read before the restart, which sets the elapsed time to 0. If it is
  // longer than a round, the rest stays in the inner clock and is worked off in the following
  // steps.
  if (over > kTimeEpsilon && inner_->getDuration() > 0) inner_->step(static_cast<float>(over));
}

// --- TargetedAction ---

TargetedAction* TargetedAction::create(Node* target, FiniteTimeAction* action) {
  return make<TargetedAction>(target, action);
}

bool TargetedAction::init(Node* target, FiniteTimeAction* action) {
  if (!target || !action) {
    log("TargetedAction: needs a target and an action");
    return false;
  }
  forced_ = target;
  // Holds the node for the life of the action, as it may differ from the node the manager keeps
  // alive during a step.
  forced_->retain();
  inner_ = action;
  inner_->retain();
  return initWithDuration(action->getDuration());
}

TargetedAction::~TargetedAction() {
  if (forced_) forced_->release();
  if (inner_) inner_->release();
}

Action* TargetedAction::clone() const { return create(forced_, static_cast<FiniteTimeAction*>(inner_->clone())); }

// target_ stays the node the action was run on, which the manager uses for pausing and removal;
// the inner action works on forced_.
void TargetedAction::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  inner_->startWithTarget(forced_);
}

void TargetedAction::stop() {
  inner_->stop();
  ActionInterval::stop();
}

// Both have the same duration, so t needs no conversion.
void TargetedAction::update(float t) { inner_->update(t); }

// --- instants ---

CallFunc* CallFunc::create(std::function<void()> fn) { return make<CallFunc>(std::move(fn)); }
bool CallFunc::init(std::function<void()> fn) {
  fn_ = std::move(fn);
  return true;
}
// Copies the function object, so values it captured by copy are duplicated and references or
// pointers are shared with the source.
Action* CallFunc::clone() const { return create(fn_); }
void CallFunc::execute() {
  if (fn_) fn_();
}

CallFuncN* CallFuncN::create(std::function<void(Node*)> fn) { return make<CallFuncN>(std::move(fn)); }
bool CallFuncN::init(std::function<void(Node*)> fn) {
  fn_ = std::move(fn);
  return true;
}
Action* CallFuncN::clone() const { return create(fn_); }
void CallFuncN::execute() {
  if (fn_) fn_(target_);
}

Show* Show::create() { return make<Show>(); }
void Show::execute() { target_->setVisible(true); }
Hide* Hide::create() { return make<Hide>(); }
void Hide::execute() { target_->setVisible(false); }
ToggleVisibility* ToggleVisibility::create() { return make<ToggleVisibility>(); }
void ToggleVisibility::execute() { target_->setVisible(!target_->isVisible()); }
RemoveSelf* RemoveSelf::create(bool cleanup) { return make<RemoveSelf>(cleanup); }
// Taking the node out may stop the container this runs in, which is why the containers test
// target_ after updating a part.
void RemoveSelf::execute() { target_->removeFromParentAndCleanup(cleanup_); }
Place* Place::create(Vec2 position) { return make<Place>(position); }
void Place::execute() { target_->setPosition(position_); }

FlipX* FlipX::create(bool flipped) { return make<FlipX>(flipped); }
void FlipX::execute() {
  // A target that is not a Sprite is left as it is.
  if (auto* sprite = dynamic_cast<Sprite*>(target_)) sprite->setFlippedX(flipped_);
}
FlipY* FlipY::create(bool flipped) { return make<FlipY>(flipped); }
void FlipY::execute() {
  if (auto* sprite = dynamic_cast<Sprite*>(target_)) sprite->setFlippedY(flipped_);
}

// --- intervals ---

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
// Computed from the start each time, so rounding does not build up over the frames.
void MoveBy::update(float t) { target_->setPosition(start_ + delta_ * t); }

MoveTo* MoveTo::create(float duration, Vec2 position) { return make<MoveTo>(duration, position); }
bool MoveTo::init(float duration, Vec2 position) {
  end_ = position;
  return initWithDuration(duration);
}
void MoveTo::startWithTarget(Node* target) {
  MoveBy::startWithTarget(target);
  // Needs start_, so the base class must run first. From (10, 0) to (30, 40) the delta is (20,
  // 40), and t = 0.5 puts the node at (20, 20).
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
void ScaleBy::startWithTarget(Node* target) {
  ScaleTo::startWithTarget(target);
  // Must follow the base start, which reads the current scale. A node at 0.5 with factor 2 ends at
  // 1.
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
// A plain blend of numbers: from 350 to 10 the node turns back through 180 at t = 0.5.
void RotateTo::update(float t) { target_->setRotation(lerp(start_, end_, t)); }

RotateBy* RotateBy::create(float duration, float degrees) { return make<RotateBy>(duration, degrees); }
bool RotateBy::init(float duration, float degrees) {
  delta_ = degrees;
  return initWithDuration(duration);
}
void RotateBy::startWithTarget(Node* target) {
  RotateTo::startWithTarget(target);
  // The end may pass 360, for instance 300 plus 90 gives 390; it is not wrapped here.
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
  // Rounds to the nearest step instead of cutting off: from 255 to 0 at t = 0.5 the blend is 127.5
  // and the opacity 128.
  target_->setOpacity(static_cast<uint8_t>(std::lround(lerp(start_, end_, t))));
}
FadeIn* FadeIn::create(float duration) {
  auto* a = new (std::nothrow) FadeIn();
  if (!a) return nullptr;
  // The end opacity is fixed here, not in an init of its own, which is why clone passes just the
  // duration.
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
  // Blends one channel in float and rounds it, so falling and rising channels are treated alike.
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
    // Clamps before the cast, which would otherwise wrap. From 200 with a change of 100, t = 0.5
    // gives 250 and t = 1 gives 255 instead of 300. A later change of -100 then leads to 155, not
    // back to 200.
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
void JumpBy::update(float t) {
  // Position within the current jump, from 0 to 1. With two jumps, t = 0.25 gives 0.5, the top of
  // the first, and t = 0.5 gives 0, the landing between them.
  float frac = std::fmod(t * static_cast<float>(jumps_), 1.0f);
  // From t = 1 on the node stays on the straight line, also when an ease overshoots the end.
  if (t >= 1.0f) frac = 0;
  // A parabola that is 0 at both ends and reaches height_ in the middle: 4 * 0.5 * 0.5 = 1.
  float y = height_ * 4 * frac * (1 - frac);
  target_->setPosition(start_ + delta_ * t + Vec2(0, y));
}

JumpTo* JumpTo::create(float duration, Vec2 position, float height, int jumps) {
  return make<JumpTo>(duration, position, height, jumps);
}
bool JumpTo::init(float duration, Vec2 position, float height, int jumps) {
  end_ = position;
  // The delta stays zero until startWithTarget knows where the node is.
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
void BezierBy::update(float t) {
  // The cubic Bernstein form. The first point is the start itself, hence 0. At t = 1 the end point
  // alone remains. At t = 0.5 with x values 0, 0, 100 and 100 the result is 0.375 * 100 + 0.125 *
  // 100 = 50.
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
  // Replaces the copy made by the base class with offsets from start_. config_ keeps the absolute
  // points, so a repeated run ends at the same place.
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
// Uses no state from the node, so the inherited startWithTarget is enough.
void OrbitCamera::update(float t) { target_->setTurnY(start_ + delta_ * t); }

ProgressTo* ProgressTo::create(float duration, float percent) { return make<ProgressTo>(duration, percent); }
bool ProgressTo::init(float duration, float percent) {
  to_ = percent;
  return initWithDuration(duration);
}
void ProgressTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  auto* timer = dynamic_cast<ProgressTimer*>(target);
  // On a target that is not a ProgressTimer the action just takes its time, as update makes the
  // same test.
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
  // Must come after the base start, which would otherwise put the timer's current value back into
  // from_.
  from_ = fixedFrom_;
}

Shake* Shake::create(float duration, float strengthX, float strengthY, float step) {
  return make<Shake>(duration, strengthX, strengthY, step);
}
bool Shake::init(float duration, float strengthX, float strengthY, float step) {
  // A distribution needs its lower bound not above its upper one, so the sign of the strength is
  // dropped.
  strengthX_ = std::fabs(strengthX);
  strengthY_ = std::fabs(strengthY);
  // A step of 0 gives a new offset at each update before the end.
  step_ = std::max(0.0f, step);
  return initWithDuration(duration);
}
void Shake::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  start_ = target->getPosition();
  nextChange_ = 0;
}
// Uses target_ before the base class clears it. The node goes back to start_, so a position set by
// something else during the shake is lost.
void Shake::stop() {
  // Stopped early (the node left the scene, stopAllActions): still put it back.
  if (target_) target_->setPosition(start_);
  ActionInterval::stop();
}
void Shake::update(float t) {
  if (t >= 1.0f) {
    target_->setPosition(start_);
    return;
  }
  const double now = static_cast<double>(t) * duration_;
  // The offset is not due yet and the node keeps its last one. With a step of 0.1 and a change at
  // 0.03, the next comes at the first update from about 0.13 on.
  if (now + kTimeEpsilon < nextChange_) return;
  nextChange_ = now + step_;
  std::uniform_real_distribution<float> dx(-strengthX_, strengthX_), dy(-strengthY_, strengthY_);
  auto& rng = shakeRandom();
  // An axis without strength draws no number, so it does not use up the random sequence.
  float ox = strengthX_ > 0 ? dx(rng) : 0, oy = strengthY_ > 0 ? dy(rng) : 0;
  // Offsets are added to start_, not to the current position, so the node does not wander off.
  target_->setPosition(start_ + Vec2(ox, oy));
}
void Shake::setRandomSeed(unsigned seed) { shakeRandom().seed(seed); }

// --- Animate ---

Animate* Animate::create(Animation* animation) { return make<Animate>(animation); }
bool Animate::init(Animation* animation) {
  // Refused before anything is retained; update relies on at least one frame when it takes the
  // remainder by the frame count.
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
  // A restarted action may still hold the frame saved by its previous run.
  if (original_) original_->release();
  original_ = nullptr;
  auto* sprite = dynamic_cast<Sprite*>(target);
  if (sprite && animation_->getRestoreOriginalFrame() && sprite->getSpriteFrame()) {
    original_ = sprite->getSpriteFrame();
    original_->retain();
  }
  lastFrame_ = -1;
}
void Animate::stop() {
  auto* sprite = dynamic_cast<Sprite*>(target_);
  // Comes before the base stop because it needs the sprite. The reference is kept until the next
  // start or the destructor.
  if (sprite && original_) sprite->setSpriteFrame(original_);
  ActionInterval::stop();
}
void Animate::update(float t) {
  auto* sprite = dynamic_cast<Sprite*>(target_);
  if (!sprite) return;
  const auto& frames = animation_->getFrames();
  const size_t n = frames.size();
  const unsigned loops = std::max(1u, animation_->getLoops());
  // Spreads t evenly over the frames of all loops. With 4 frames and 2 loops, t = 0.6 gives 4.8,
  // so index 4 % 4 = 0, the first frame of the second loop. The cap keeps t = 1 from reaching 8,
  // which would wrap round to frame 0.
  double pos = std::min(0.999999, static_cast<double>(t)) * static_cast<double>(n * loops);
  int index = static_cast<int>(static_cast<size_t>(pos) % n);
  // States the end outright, so the run finishes on the last frame whatever the rounding did.
  if (t >= 1.0f) index = static_cast<int>(n - 1);
  // Sets the sprite's frame just when the index changes, as several updates usually fall within
  // one frame of the animation.
  if (index != lastFrame_) {
    lastFrame_ = index;
    sprite->setSpriteFrame(frames[static_cast<size_t>(index)]);
  }
}

// --- easing ---

bool ActionEase::init(ActionInterval* inner) {
  if (!inner) {
    log("ease: no action to ease");
    return false;
  }
  inner_ = inner;
  inner_->retain();
  return initWithDuration(inner->getDuration());
}
ActionEase::~ActionEase() {
  if (inner_) inner_->release();
}
// Starts the inner action without going through its step, so its own clock stays at 0 and the ease
// supplies the time.
void ActionEase::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  inner_->startWithTarget(target);
}
void ActionEase::stop() {
  inner_->stop();
  ActionInterval::stop();
}
// The end bypasses the curve, so rounding in ease cannot leave the inner action short of its end.
// Before that the inner t may lie outside 0 to 1 with the back curves.
void ActionEase::update(float t) { inner_->update(t >= 1.0f ? 1.0f : ease(t)); }

namespace {
// With this factor the back curves run past their range by about a tenth.
constexpr float kBackOvershoot = 1.70158f;

template <class E>
E* makeEase(ActionInterval* action) {
  return createAutoreleased<E>(action);
}
}  // namespace

EaseSineIn* EaseSineIn::create(ActionInterval* action) { return makeEase<EaseSineIn>(action); }
Action* EaseSineIn::clone() const { return create(static_cast<ActionInterval*>(inner_->clone())); }
// Slow at first: t = 0.5 gives 1 - cos(45 degrees), about 0.29.
float EaseSineIn::ease(float t) const { return 1 - std::cos(t * kPi / 2); }

EaseSineOut* EaseSineOut::create(ActionInterval* action) { return makeEase<EaseSineOut>(action); }
Action* EaseSineOut::clone() const { return create(static_cast<ActionInterval*>(inner_->clone())); }
// Fast at first: t = 0.5 gives about 0.71.
float EaseSineOut::ease(float t) const { return std::sin(t * kPi / 2); }

EaseSineInOut* EaseSineInOut::create(ActionInterval* action) { return makeEase<EaseSineInOut>(action); }
Action* EaseSineInOut::clone() const { return create(static_cast<ActionInterval*>(inner_->clone())); }
// Half a cosine wave, slow at both ends: t = 0.25 gives about 0.15 and t = 0.5 gives 0.5.
float EaseSineInOut::ease(float t) const { return -0.5f * (std::cos(kPi * t) - 1); }

EaseBackIn* EaseBackIn::create(ActionInterval* action) { return makeEase<EaseBackIn>(action); }
Action* EaseBackIn::clone() const { return create(static_cast<ActionInterval*>(inner_->clone())); }
// Negative until t is about 0.63, so the inner action first moves backwards; t = 0.5 gives about
// -0.088.
float EaseBackIn::ease(float t) const { return t * t * ((kBackOvershoot + 1) * t - kBackOvershoot); }

EaseBackOut* EaseBackOut::create(ActionInterval* action) { return makeEase<EaseBackOut>(action); }
Action* EaseBackOut::clone() const { return create(static_cast<ActionInterval*>(inner_->clone())); }
// EaseBackIn turned round in time and value: u runs from -1 to 0, and t = 0.5 gives about 1.088,
// beyond the end, before it settles at 1.
float EaseBackOut::ease(float t) const {
  float u = t - 1;
  return u * u * ((kBackOvershoot + 1) * u + kBackOvershoot) + 1;
}

EaseBackInOut* EaseBackInOut::create(ActionInterval* action) { return makeEase<EaseBackInOut>(action); }
Action* EaseBackInOut::clone() const { return create(static_cast<ActionInterval*>(inner_->clone())); }
float EaseBackInOut::ease(float t) const {
  // Each half is scaled by 0.5, so the factor is raised to keep the overshoot near a tenth.
  const float s = kBackOvershoot * 1.525f;
  float u = t * 2;
  if (u < 1) return 0.5f * (u * u * ((s + 1) * u - s));
  // Shifts the second half to the range -1 to 0. Both halves give 0.5 at t = 0.5, so the curve has
  // no jump there.
  u -= 2;
  return 0.5f * (u * u * ((s + 1) * u + s) + 2);
}

EaseRate* EaseRate::create(ActionInterval* action, float rate, Mode mode) { return make<EaseRate>(action, rate, mode); }
bool EaseRate::init(ActionInterval* action, float rate, Mode mode) {
  rate_ = rate;
  mode_ = mode;
  return ActionEase::init(action);
}
Action* EaseRate::clone() const { return create(static_cast<ActionInterval*>(inner_->clone()), rate_, mode_); }
// With rate 2 and t = 0.5, In gives 0.25 and Out gives 0.75. InOut joins two scaled halves at 0.5:
// t = 0.25 gives 0.125 and t = 0.75 gives 0.875. A rate of 1 leaves t unchanged.
float EaseRate::ease(float t) const {
  switch (mode_) {
    case Mode::In: return std::pow(t, rate_);
    case Mode::Out: return 1 - std::pow(1 - t, rate_);
    case Mode::InOut:
      return t < 0.5f ? 0.5f * std::pow(2 * t, rate_) : 1 - 0.5f * std::pow(2 * (1 - t), rate_);
  }
  // Reached for a mode value outside the three cases; time then runs evenly.
  return t;
}

}  // namespace engine
