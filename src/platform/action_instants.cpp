/*
 * Carries out one-time effects: callbacks, visibility, removal, position and flips.
 * ActionInstant::update() calls execute() once per start and works on target_, and the parameters
 * given to create() stay in the action, so it can be run again or cloned.
 */
#include "platform/action_instants.h"

#include "platform/action_support.h"
#include "platform/node.h"
#include "platform/sprite.h"

namespace engine {

using detail::make;

CallFunc* CallFunc::create(std::function<void()> fn) { return make<CallFunc>(std::move(fn)); }
bool CallFunc::init(std::function<void()> fn) {
  fn_ = std::move(fn);
  return true;
}
// The clone gets its own std::function, so values captured by copy are not shared with this one.
Action* CallFunc::clone() const { return create(fn_); }
void CallFunc::execute() {
  // An empty function is skipped and the action still completes.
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
// Reads the state at the moment it runs, so two in a row cancel out.
void ToggleVisibility::execute() { target_->setVisible(!target_->isVisible()); }
RemoveSelf* RemoveSelf::create(bool cleanup) { return make<RemoveSelf>(cleanup); }
void RemoveSelf::execute() { target_->removeFromParentAndCleanup(cleanup_); }
Place* Place::create(Vec2 position) { return make<Place>(position); }
void Place::execute() { target_->setPosition(position_); }

FlipX* FlipX::create(bool flipped) { return make<FlipX>(flipped); }
void FlipX::execute() {
  if (auto* sprite = dynamic_cast<Sprite*>(target_)) sprite->setFlippedX(flipped_);
}
FlipY* FlipY::create(bool flipped) { return make<FlipY>(flipped); }
void FlipY::execute() {
  if (auto* sprite = dynamic_cast<Sprite*>(target_)) sprite->setFlippedY(flipped_);
}

}  // namespace engine
