/*
 * Runs an interval action along a bent time line. ActionEase takes over the inner duration, passes
 * t through ease() and calls the inner update() directly, so the inner action's own elapsed time
 * is not advanced. Results may leave the range 0 to 1 on the way, as with the Back curves.
 */
#include "platform/action_easing.h"

#include <cmath>

#include "platform/geometry.h"
#include "platform/log.h"

namespace engine {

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
void ActionEase::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  inner_->startWithTarget(target);
}
void ActionEase::stop() {
  inner_->stop();
  ActionInterval::stop();
}
// The end bypasses the curve, so rounding in it cannot keep the inner action from its final t = 1.
void ActionEase::update(float t) { inner_->update(t >= 1.0f ? 1.0f : ease(t)); }

float easeCurve(EaseCurve curve, float t) {
  constexpr float back = 1.70158f, backInOut = back * 1.525f;
  switch (curve) {
    case EaseCurve::SineIn: return 1 - std::cos(t * kPi / 2);
    case EaseCurve::SineOut: return std::sin(t * kPi / 2);
    case EaseCurve::SineInOut: return -0.5f * (std::cos(kPi * t) - 1);
    // Falls below 0 first: t = 0.5 gives about -0.088, so a wrapped move backs away before it goes
    // forward.
    case EaseCurve::BackIn: return t * t * ((back + 1) * t - back);
    case EaseCurve::BackOut: {
      float u = t - 1;
      return u * u * ((back + 1) * u + back) + 1;
    }
    case EaseCurve::BackInOut: {
      float u = t * 2;
      if (u < 1) return 0.5f * (u * u * ((backInOut + 1) * u - backInOut));
      u -= 2;
      return 0.5f * (u * u * ((backInOut + 1) * u + backInOut) + 2);
    }
  }
  return t;
}

EaseRate* EaseRate::create(ActionInterval* action, float rate, Mode mode) { return createAutoreleased<EaseRate>(action, rate, mode); }
bool EaseRate::init(ActionInterval* action, float rate, Mode mode) {
  rate_ = rate;
  mode_ = mode;
  return ActionEase::init(action);
}
Action* EaseRate::clone() const { return create(static_cast<ActionInterval*>(inner_->clone()), rate_, mode_); }
float EaseRate::ease(float t) const {
  switch (mode_) {
    case Mode::In: return std::pow(t, rate_);
    case Mode::Out: return 1 - std::pow(1 - t, rate_);
    case Mode::InOut:
      // With rate 2, t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
      return t < 0.5f ? 0.5f * std::pow(2 * t, rate_) : 1 - 0.5f * std::pow(2 * (1 - t), rate_);
  }
  return t;
}

}  // namespace engine
