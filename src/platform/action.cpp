/*
 * Turns frame time into progress: an interval adds up dt and hands update() a t that ends at
 * exactly 1, while an instant calls execute() once per start, whether stepped or driven by a
 * container.
 */
#include "platform/action.h"

#include <algorithm>

#include "platform/action_support.h"

namespace engine {

using detail::kActionTimeEpsilon;

void Action::startWithTarget(Node* target) {
  target_ = target;
  if (!originalTarget_) originalTarget_ = target;
}

void Action::stop() { target_ = nullptr; }

bool ActionInterval::initWithDuration(float duration) {
  duration_ = std::max(0.0f, duration);
  elapsed_ = 0;
  return true;
}

void ActionInterval::startWithTarget(Node* target) {
  Action::startWithTarget(target);
  elapsed_ = 0;
}

void ActionInterval::step(float dt) {
  elapsed_ += dt;
  float t = duration_ > 0 ? static_cast<float>(std::min(1.0, elapsed_ / duration_)) : 1.0f;
  // Same test as in isDone(), so the step that finishes the interval also delivers t = 1.
  if (elapsed_ >= duration_ - kActionTimeEpsilon) t = 1.0f;
  update(t);
}

bool ActionInterval::isDone() const { return elapsed_ >= duration_ - kActionTimeEpsilon; }

void ActionInstant::startWithTarget(Node* target) {
  Action::startWithTarget(target);
  done_ = false;
}

void ActionInstant::step(float) { update(1); }

void ActionInstant::update(float) {
  if (done_) return;
  done_ = true;
  execute();
}

}  // namespace engine
