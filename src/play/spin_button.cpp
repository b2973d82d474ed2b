/*
 * Places four button faces on one spot and shows at most one of them, chosen by a status number: 0
 * the normal face disabled, 1 the normal face enabled, 2 auto, 3 the free-spin badge, 4 stop.
 * Taps, holds and the owner all go through change2Status, which records the number at once and
 * leaves the faces to an action that runs apply. The menu handlers change the status before they
 * call the configured callback, so a status set inside that callback is the one that stays
 * recorded.
 */
#include "play/spin_button.h"

#include <json/value.h>

#include "platform/actions.h"
#include "platform/log.h"
#include "platform/menu.h"
#include "platform/sprite.h"
#include "ui/bmfont_ex.h"
#include "ui/menu_item_ex.h"
#include "ui/util.h"

using namespace engine;

namespace {
constexpr const char* kEnableKey = "_enableAutoSpinBtn";
constexpr int kPulseTag = 0x5350;
}  // namespace

CCSpin* CCSpin::create() { return createAutoreleased<CCSpin>(); }

bool CCSpin::init() { return Node::init(); }

void CCSpin::describe(Json::Value& out) const {
  Node::describe(out);
  out["status"] = status_;
  out["applied"] = applied_;
}

bool CCSpin::prepare(const wwCCSpinConf& conf) {
  conf_ = conf;
  setAnchorPoint({0.5f, 0.5f});
  menu_ = Menu::create();
  menu_->setPosition(0, 0);
  addChild(menu_);

  RefPtr<CCSpin> self(this);
  normal_ = CCMenuItemEx::create(
      conf_.normalPicture, [this](Ref* sender) { menuNor(sender); }, [this](Ref* sender) { menuNorLong(sender); },
      conf_.fromSpriteFrames);
  auto_ = Util::cretaeMenuItem(conf_.autoPicture, [this](Ref* sender) { menuAuto(sender); }, conf_.fromSpriteFrames);
  badge_ = Util::create(conf_.freePicture, conf_.fromSpriteFrames);
  if (!normal_ || !auto_ || !badge_) {
    log("spin button: a face picture is missing (%s, %s, %s)", conf_.normalPicture.c_str(), conf_.autoPicture.c_str(),
        conf_.freePicture.c_str());
    return false;
  }
  // A new press clears the mark left by an earlier hold, so that menuNor swallows only the release
  // belonging to the hold itself.
  normal_->setPressCallback([this](Ref* sender) {
    heldThisPress_ = false;
    if (conf_.onLongTouchBegins) conf_.onLongTouchBegins(sender);
  });

  const Size size = normal_->getContentSize();
  setContentSize(size);
  const Vec2 centre(size.width / 2, size.height / 2);
  normal_->setPosition(centre);
  auto_->setPosition(centre);
  badge_->setPosition(centre);

  counter_ = CCBMFontEx::create(0, conf_.counterFont);
  if (counter_) {
    counter_->setPosition(size.width / 2, 3 * size.height / 4);
    badge_->addChild(counter_);
  }
  menu_->addChild(normal_);
  menu_->addChild(auto_);
  addChild(badge_);

  if (conf_.hasStopButton) {
    stop_ = Util::cretaeMenuItem(conf_.stopPicture, [this](Ref* sender) { menuStop(sender); }, conf_.fromSpriteFrames);
    if (!stop_) {
      log("spin button: the stop picture %s is missing", conf_.stopPicture.c_str());
      return false;
    }
    stop_->setPosition(centre);
    menu_->addChild(stop_);
  }
  // Nothing shows until the first status applies.
  normal_->setVisible(false);
  auto_->setVisible(false);
  badge_->setVisible(false);
  if (stop_) stop_->setVisible(false);
  change2Status(1);
  return true;
}

void CCSpin::change2Status(int status) {
  status_ = status;
  // The lambda keeps its own copy of status, so two changes made before the action runs are each
  // applied with their own number.
  runAction(CallFunc::create([this, status] { apply(status); }));
}

void CCSpin::apply(int status) {
  if (!normal_) return;
  applied_ = status;
  // Back to the normal face: any hold before it is over.
  if (status == 1) heldThisPress_ = false;
  // Status 4 without a stop button leaves every face hidden, which is why menuNor picks 0 in that
  // configuration.
  const bool stopShown = status == 4 && stop_;
  normal_->setVisible(status == 0 || status == 1);
  normal_->setEnabled(status == 1);
  auto_->setVisible(status == 2);
  badge_->setVisible(status == 3);
  if (stop_) {
    stop_->setVisible(stopShown);
    stop_->setEnabled(stopShown);
  }
  if (status == 2) {
    // The auto face appears disabled and a one-shot timer enables it after kAutoEnableDelay, 2
    // seconds. Applying 2 again restarts the wait, and applying another status cancels it, so a
    // late timer can't enable a hidden button.
    auto_->setEnabled(false);
    unschedule(kEnableKey);
    scheduleOnce([this](float dt) { _enableAutoSpinBtn(dt); }, kAutoEnableDelay, kEnableKey);
  } else {
    auto_->setEnabled(false);
    unschedule(kEnableKey);
  }
  switch (status) {
    case 1: pulse(normal_); break;
    case 2: pulse(auto_); break;
    case 3: pulse(badge_); break;
    case 4: if (stop_) pulse(stop_); break;
    default: break;
  }
}

void CCSpin::pulse(Node* face) {
  // Stopping the tagged action first keeps two pulses from driving the scale together. A full
  // pulse takes 0.1 + 0.05 + 0.05 = 0.2 seconds and ends at scale 1.
  face->stopActionByTag(kPulseTag);
  Action* a = Sequence::create({ScaleTo::create(0.1f, 0.94f), ScaleTo::create(0.05f, 0.98f), ScaleTo::create(0.05f, 1.0f)});
  a->setTag(kPulseTag);
  face->runAction(a);
}

void CCSpin::onFreeSpin(int n) {
  if (counter_) counter_->update2Value(n, false);
}

void CCSpin::menuNor(Ref* sender) {
  // CCMenuItemEx still clicks when a held finger lifts; that release starts nothing here.
  if (heldThisPress_) {
    heldThisPress_ = false;
    return;
  }
  change2Status(conf_.hasStopButton ? 4 : 0);
  if (conf_.onSpin) conf_.onSpin(sender);
}

void CCSpin::menuNorLong(Ref* sender) {
  heldThisPress_ = true;
  change2Status(2);
  if (conf_.onSpinLong) conf_.onSpinLong(sender);
}

void CCSpin::menuAuto(Ref* sender) {
  change2Status(0);
  if (conf_.onAuto) conf_.onAuto(sender);
}

void CCSpin::menuStop(Ref* sender) {
  // The visibility test reads the applied face, so a stop that arrives before status 4 has been
  // applied is ignored.
  if (!stop_ || !stop_->isVisible()) return;
  change2Status(0);
  if (conf_.onStop) conf_.onStop(sender);
}

void CCSpin::_enableAutoSpinBtn(float) {
  if (auto_) auto_->setEnabled(true);
}
