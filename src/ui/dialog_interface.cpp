/*
 * Runs a pop-up from creation to removal. init() stacks a touch-claiming modal, a dimming layer
 * and a content layer, lets layout() fill the content, then starts the entry animation through
 * _show(). _dimiss() runs the dismiss hook, plays the exit animation and takes the dialog out of
 * its parent. The modal ties its touch listener to being on stage, so it blocks touches only while
 * present.
 */
#include "ui/dialog_interface.h"

#include "config/globals.h"
#include "config/setting_keys.h"
#include "data/user_default_sql.h"
#include "ui/util.h"
#include "platform/actions.h"
#include "platform/director.h"
#include "platform/event_dispatcher.h"
#include "platform/log.h"
#include "platform/menu.h"
#include "platform/storage/settings_store.h"

using namespace engine;

// ---- DialogModal ------------------------------------------------------------------------

DialogModal* DialogModal::create() { return createAutoreleased<DialogModal>(); }

bool DialogModal::init() {
  if (!Layer::init()) return false;
  touchHook_ = nullptr;
  listener_ = EventListenerTouchOneByOne::create();
  if (!listener_) return false;
  listener_->setSwallowTouches(true);
  listener_->onTouchBegan = [this](Touch*, Event*) {
    if (touchHook_) {
      auto hook = touchHook_;  // the hook may close the panel that owns this modal
      hook();
    }
    // Returning true claims the touch; together with swallowing, this keeps it from listeners
    // further down.
    return true;
  };
  Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener_.get(), this);
  return true;
}

void DialogModal::onEnter() {
  // A panel taken out and put back must swallow again.
  if (listener_ && !listener_->isRegistered())
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener_.get(), this);
  Layer::onEnter();
}

void DialogModal::onExit() {
  // Pairs with onEnter(), which registers the same listener again if the modal returns to a scene.
  if (listener_) Director::getInstance()->getEventDispatcher()->removeEventListener(listener_.get());
  Layer::onExit();
}

void DialogModal::addAllow(EventListenerTouchOneByOne* listener) {
  if (listener) allows_.emplace_back(listener);
}

void DialogModal::addAllow(Menu*) {}

void DialogModal::clearAllows() { allows_.clear(); }

// ---- DialogInterface --------------------------------------------------------------------

DialogInterface* DialogInterface::create(std::function<void(Layer*)> layoutHook) {
  auto* dialog = new (std::nothrow) DialogInterface();
  if (!dialog) return nullptr;
  // Set before init(), which calls layout() and so needs the hook already in place.
  dialog->layoutHook_ = std::move(layoutHook);
  if (!dialog->init()) {
    // Not yet autoreleased at this point, so a failed dialog has to be deleted by hand.
    delete dialog;
    return nullptr;
  }
  dialog->autorelease();
  return dialog;
}

bool DialogInterface::init() {
  if (!Layer::init()) return false;

  Size design = Director::getInstance()->getWinSize();
  dimmer_ = LayerColor::create({0, 0, 0, 255}, design.width, design.height);
  content_ = Layer::create();
  if (!dimmer_ || !content_) return false;
  // Undoes the canvas offset, so that a dialog placed on the shifted canvas still dims from the
  // window's corner.
  dimmer_->setPosition(-UtilUi::offsetX(), -UtilUi::offsetY());
  dimmer_->setOpacity(0);
  dimmer_->setName("dimmer");
  content_->setName("content");

  modal_ = DialogModal::create();
  if (!modal_) log("DialogInterface: the modal could not be made; touches will pass below");

  // These are set before layout(), so an override may change them and _show() will use the new
  // values.
  restX_ = 0;
  restY_ = 0;
  dimOpacity_ = 160;

  // The modal goes in first, beneath the content, so buttons in the content can take a touch
  // before the modal claims it.
  if (modal_) addChild(modal_);
  addChild(dimmer_);
  addChild(content_);

  layout(content_);
  _show();
  return true;
}

void DialogInterface::layout(Layer* content) {
  if (layoutHook_) layoutHook_(content);
}

void DialogInterface::_show() {
  // Starts one game height above the rest position, drops 40 below it, then settles through +20
  // and +10; the whole move takes 0.49 s.
  content_->setPosition(0, kFIXED_HEIGHT);
  content_->runAction(Sequence::create({
      MoveTo::create(0.3f, {restX_, restY_ - 40}),
      MoveTo::create(0.1f, {restX_, restY_ + 20}),
      MoveTo::create(0.06f, {restX_, restY_ + 10}),
      MoveTo::create(0.03f, {restX_, restY_}),
  }));
  dimmer_->runAction(FadeTo::create(0.3f, dimOpacity_));
  // Deferred through the scheduler, so a hook set with setShowHook() right after create() is still
  // called.
  scheduleOnce([this](float dt) { _callShowCallback(dt); }, 0, "_callShowCallback");
}

void DialogInterface::_callShowCallback(float) {
  if (showHook_) showHook_();
}

void DialogInterface::_dimiss() {
  // A second close (a double tap) would run the dismiss hook twice.
  if (dismissing_) return;
  // Set before the hook runs, so a hook that itself calls _dimiss() returns at once.
  dismissing_ = true;
  UserDefaultSQL::store().setBool(keys::pauseAds, true);
  if (dismissHook_) dismissHook_();
  // Stops an entry animation still in progress, which would otherwise fight the exit over position
  // and opacity.
  content_->stopAllActions();
  dimmer_->stopAllActions();
  // The fade targets the dimmer but runs within the content's sequence, so removal waits for both
  // the slide and the fade.
  content_->runAction(Sequence::create({
      Spawn::create({MoveTo::create(0.1f, {0, kFIXED_HEIGHT}), TargetedAction::create(dimmer_, FadeTo::create(0.1f, 0))}),
      CallFunc::create([this] { removeFromParentAndCleanup(true); }),
  }));
}
