/*
 * Presents a mission on an enlarged panel and then flies that panel to a target. setTask fills it,
 * start plays the timed sequence, and the close callback tells the play scene to take over. The
 * sequence and an early dismissal both end in _dimiss, and start is refused once it has run or the
 * dialog is dismissed.
 */
#include "missions/mission_dialog.h"

#include "config/globals.h"
#include "config/setting_keys.h"
#include "data/user_default_sql.h"
#include "missions/missiong_status.h"
#include "platform/actions.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/sprite.h"
#include "ui/util.h"

using namespace engine;

MissionDialog* MissionDialog::create() { return createDialog<MissionDialog>(); }

void MissionDialog::layout(Layer* content) {
  title_ = Sprite::create("mission_title.png");
  if (title_) {
    title_->setName("title");
    title_->setPosition(960, kFIXED_HEIGHT - 471.5f);
    content->addChild(title_);
  } else {
    log("MissionDialog: no picture mission_title.png");
  }
  panel_ = MissiongStatus::create();
  if (panel_) {
    panel_->setName("panel");
    panel_->setPosition(958, kFIXED_HEIGHT - 581.5f);
    panel_->setScale(0.8051f);
    content->addChild(panel_);
  }
}

void MissionDialog::setTask(const Task& task) {
  if (!panel_) return;
  // The panel gets a copy without onOver, so the completion handler stays with the caller's task
  // alone.
  Task copy = task;
  copy.onOver = nullptr;
  panel_->fill(copy, false);
}

void MissionDialog::start(Vec2 target) {
  if (started_ || dismissed_) {
    log("MissionDialog: start called again; ignored");
    return;
  }
  started_ = true;
  Util::playEffect("mission_dismiss");
  if (title_) {
    title_->runAction(Spawn::create({
        Sequence::create({ScaleTo::create(1.0f, 0.3f), MoveBy::create(1.0f, {0, -100})}),
        FadeOut::create(2.0f),
    }));
  }
  // Without a panel there is nothing to fly, but the callback still has to run, so the same 2 s
  // wait leads straight to it.
  if (!panel_) {
    runAction(Sequence::create({DelayTime::create(2.0f), CallFunc::create([this] {
                                  runCloseCallback();
                                  _dimiss();
                                })}));
    return;
  }
  // The panel rests for 2 s, flies and grows to full size in 0.3 s, then fades with the dimmer in
  // 0.1 s. The callback runs as the fade begins, at 2.3 s, and the dialog goes at 2.4 s.
  panel_->runAction(Sequence::create({
      DelayTime::create(2.0f),
      Spawn::create({MoveTo::create(0.3f, target), ScaleTo::create(0.3f, 1.0f),
                     CallFunc::create([] { Util::playEffect("mission_go"); })}),
      Spawn::create({FadeOut::create(0.1f), TargetedAction::create(getDimmer(), FadeTo::create(0.1f, 0)),
                     CallFunc::create([this] { runCloseCallback(); })}),
      CallFunc::create([this] { _dimiss(); }),
  }));
}

void MissionDialog::runCloseCallback() {
  // Once only: a second run would shake the play scene's panel twice and leave it out of place.
  if (!closeCallback_) return;
  // Emptied before the call, so a callback that leads back here finds nothing to run.
  auto callback = std::move(closeCallback_);
  closeCallback_ = nullptr;
  callback();
}

void MissionDialog::_dimiss() {
  if (dismissed_) return;
  dismissed_ = true;
  UserDefaultSQL::getInstance()->setBoolForKey(keys::pauseAds, true);
  // Does nothing after a normal fly-in; a dismissal before that still hands the mission over here.
  runCloseCallback();
  // Called from an action of its own panel: stay alive until the frame ends.
  retain();
  autorelease();
  removeFromParentAndCleanup(true);
}
