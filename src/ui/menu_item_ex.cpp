/*
 * Makes a menu item from three pictures and times how long it stays selected. Each selection
 * starts a scheduled check that adds up frame times; the check stops itself once the item is no
 * longer selected or the hold has been reported, so one press gives at most one hold call.
 */
#include "ui/menu_item_ex.h"

#include "ui/util.h"
#include "platform/log.h"
#include "platform/sprite.h"

using namespace engine;

namespace {
constexpr Color3B kPressedTint{90, 90, 90};
}

CCMenuItemEx* CCMenuItemEx::create(const std::string& name, Callback click, Callback hold, bool fromSheet) {
  // Separate sprites, so that the tint set on two of them leaves the normal picture alone.
  Sprite* normal = UtilUi::create(name, fromSheet);
  Sprite* selected = UtilUi::create(name, fromSheet);
  Sprite* disabled = UtilUi::create(name, fromSheet);
  if (!normal || !selected || !disabled) return nullptr;
  selected->setColor(kPressedTint);
  disabled->setColor(kPressedTint);
  return create(normal, selected, disabled, std::move(click), std::move(hold));
}

CCMenuItemEx* CCMenuItemEx::create(Node* normal, Node* selected, Node* disabled, Callback click, Callback hold) {
  return createAutoreleased<CCMenuItemEx>(normal, selected, disabled, std::move(click), std::move(hold));
}

bool CCMenuItemEx::init(Node* normal, Node* selected, Node* disabled, Callback click, Callback hold) {
  if (!MenuItemSprite::init(normal, selected, disabled, std::move(click))) return false;
  hold_ = std::move(hold);
  holdTime_ = 0;
  return true;
}

void CCMenuItemEx::selected() {
  MenuItemSprite::selected();
  holdTime_ = 0;
  schedule([this](float dt) { _check(dt); }, "_check");
  if (press_) press_(this);
}

void CCMenuItemEx::_check(float dt) {
  if (isSelected()) {
    holdTime_ += dt;
    // The small tolerance absorbs rounding in the sum: steps that add up to 0.99999 still count as
    // a full second.
    if (holdTime_ < kHoldSeconds - 1e-4f) return;
    RefPtr<CCMenuItemEx> keep(this);  // the hold may take the item off the screen
    if (hold_) hold_(this);
  }
  holdTime_ = 0;
  unschedule("_check");
}
