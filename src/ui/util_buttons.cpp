// Util's button helpers: pictures, menu items and listener-driven custom buttons.
#include "ui/util.h"
#include "platform/actions.h"
#include "platform/director.h"
#include "platform/event_dispatcher.h"
#include "platform/log.h"
#include "platform/menu.h"
#include "platform/sprite.h"
#include "ui/button_conf.h"
#include "ui/dialog_interface.h"

using namespace engine;

namespace {

EventDispatcher* dispatcher() { return Director::getInstance()->getEventDispatcher(); }

// The touchable area in the node's own space: the content scaled about its centre, or about
// the node's origin when the anchor sits on the left edge.
Rect hitRect(const Node* node, float fw, float fh) {
  Size s = node->getContentSize();
  // Both cases for a 100 x 40 node with factors of 1.5: here x runs from -75 to 75 and y from -30
  // to 30, around the origin. In the other case x runs from -25 to 125 and y from -10 to 50,
  // around the centre.
  if (node->getAnchorPoint().x == 0) return {-fw * s.width / 2, -fh * s.height / 2, fw * s.width, fh * s.height};
  return {s.width * (1 - fw) / 2, s.height * (1 - fh) / 2, fw * s.width, fh * s.height};
}

bool hits(const Node* node, Vec2 world, float fw, float fh) {
  // The point is converted into the node's own space, so the area follows the node's position and
  // scale: while the button is squashed to 0.94, its touch area shrinks with it. A button under a
  // hidden ancestor is not hit.
  return hitRect(node, fw, fh).containsPoint(node->convertToNodeSpace(world)) && UtilUi::isVisibleEx(node);
}

void defaultPress(Node* node) {
  // These are absolute scales: after 0.2 s the button rests at 0.94 until the release action runs.
  node->runAction(Sequence::create({ScaleTo::create(0.1f, 0.94f), ScaleTo::create(0.05f, 0.98f), ScaleTo::create(0.05f, 0.94f)}));
}

void defaultRelease(Node* node) {
  // Ends at scale 1.0 whatever the node had before the press. A button meant to rest at another
  // scale needs its own release action or no press effect.
  node->runAction(Sequence::create({ScaleTo::create(0.1f, 1.05f), ScaleTo::create(0.1f, 0.95f), ScaleTo::create(0.1f, 1.0f)}));
}

// All the button helpers built on createEvent get their touch handling here. The listener is not
// tied to a node yet; the handlers take the node from the event, so the caller still has to attach
// it. Press and release effects come as a pair, both switched by pressEffect.
EventListenerTouchOneByOne* makeButtonListener(UtilUi::NodeCallback callback, float fw, float fh, bool pressEffect,
                                               UtilUi::NodeCallback pressAction, UtilUi::NodeCallback releaseAction) {
  auto* listener = EventListenerTouchOneByOne::create();
  listener->setSwallowTouches(true);
  listener->onTouchBegan = [fw, fh, pressEffect, pressAction](Touch* touch, Event* event) {
    Node* node = event->getCurrentTarget();
    // Returning false declines the touch, so it stays available to other listeners even though
    // this one swallows. Returning true below claims it, and the end or cancel of that touch then
    // comes to this listener.
    if (!node || !hits(node, touch->getLocation(), fw, fh)) return false;
    if (pressEffect) {
      if (pressAction) pressAction(node);
      else defaultPress(node);
    }
    return true;
  };
  listener->onTouchEnded = [fw, fh, pressEffect, releaseAction, callback](Touch* touch, Event* event) {
    Node* node = event->getCurrentTarget();
    if (!node) return;
    RefPtr<Node> keep(node);  // the callback may remove the button
    if (pressEffect) {
      if (releaseAction) releaseAction(node);
      else defaultRelease(node);
    }
    // The area is tested again on release: a finger that slid off the button gets the release
    // effect but no click.
    if (callback && hits(node, touch->getLocation(), fw, fh)) callback(node);
  };
  // A touch the system takes away (a scroll view claiming it, the app going away) must not
  // leave the button squashed; it fires nothing.
  listener->onTouchCancelled = [pressEffect, releaseAction](Touch*, Event* event) {
    Node* node = event->getCurrentTarget();
    if (!node || !pressEffect) return;
    if (releaseAction) releaseAction(node);
    else defaultRelease(node);
  };
  return listener;
}

void attach(Node* node, EventListenerTouchOneByOne* listener, DialogModal* modal) {
  // Binding the listener to the node is what makes getCurrentTarget() in the handlers return the
  // button.
  dispatcher()->addEventListenerWithSceneGraphPriority(listener, node);
  if (modal) modal->addAllow(listener);
}

}  // namespace

Sprite* UtilUi::create(const std::string& name, bool fromSheet) {
  return fromSheet ? Sprite::createWithSpriteFrameName(name) : Sprite::create(name);
}

MenuItemSprite* UtilUi::cretaeMenuItem(const std::string& name, MenuCallback callback, bool fromSheet) {
  Sprite* normal = create(name, fromSheet);
  Sprite* selected = create(name, fromSheet);
  Sprite* disabled = create(name, fromSheet);
  // One missing picture makes the whole item null, so callers must check the result before adding
  // it.
  if (!normal || !selected || !disabled) return nullptr;
  // CCMenuItemEx::create uses the same tint; change both together to keep the two kinds of item
  // looking alike.
  selected->setColor({90, 90, 90});
  disabled->setColor({90, 90, 90});
  return MenuItemSprite::create(normal, selected, disabled, std::move(callback));
}

EventListenerTouchOneByOne* UtilUi::createEvent(NodeCallback callback, float hitFactor, bool pressEffect,
                                              NodeCallback pressAction, NodeCallback releaseAction) {
  // One factor serves for width and height; the ButtonConf overload below can set them separately.
  return makeButtonListener(std::move(callback), hitFactor, hitFactor, pressEffect, std::move(pressAction),
                            std::move(releaseAction));
}

EventListenerTouchOneByOne* UtilUi::createEvent(const ButtonConf& conf) {
  // The empty actions select the built-in squash and spring, which still depend on
  // conf.pressEffect.
  return makeButtonListener(conf.callback, conf.hitWidthFactor, conf.hitHeightFactor, conf.pressEffect, {}, {});
}

Sprite* UtilUi::cretaeMenuCustom(const std::string& name, NodeCallback callback, float hitFactor, DialogModal* modal,
                               bool fromSheet) {
  Sprite* picture = create(name, fromSheet);
  if (!picture) return nullptr;
  // The listener is in place before the sprite has a parent; adding it to the scene is up to the
  // caller.
  attach(picture, createEvent(std::move(callback), hitFactor, true, {}, {}), modal);
  return picture;
}

Node* UtilUi::cretaeMenuCustom(Node* node, NodeCallback callback, float hitFactor, DialogModal* modal, bool swallow,
                             bool pressEffect) {
  if (!node) return nullptr;
  // Must run before attach, or it would take away the new listener as well. Because of it, calling
  // this twice on a node leaves one click callback, not two.
  dispatcher()->removeEventListenersForTarget(node);
  auto* listener = createEvent(std::move(callback), hitFactor, pressEffect, {}, {});
  // createEvent has just turned swallowing on, so the caller's choice has to be applied after it.
  listener->setSwallowTouches(swallow);
  attach(node, listener, modal);
  return node;
}

Sprite* UtilUi::cretaeMenuCustom(const std::string& name, NodeCallback callback, NodeCallback pressAction,
                               NodeCallback releaseAction, float hitFactor, bool fromSheet) {
  Sprite* picture = create(name, fromSheet);
  if (!picture) return nullptr;
  // Each action falls back on its own: a custom pressAction with an empty releaseAction still ends
  // in the built-in spring to 1.0.
  attach(picture, createEvent(std::move(callback), hitFactor, true, std::move(pressAction), std::move(releaseAction)),
         nullptr);
  return picture;
}

Node* UtilUi::createMenuCustom(const ButtonConfSprite& conf) {
  if (!conf.node) return nullptr;
  // Listeners already on the node stay, unlike in the overload that takes a node: a second call
  // adds a second click callback.
  attach(conf.node, createEvent(conf.conf), nullptr);
  return conf.node;
}

Sprite* UtilUi::createMenuCustom(const ButtonConfString& conf) {
  Sprite* picture = create(conf.picture, conf.fromSheet);
  if (!picture) return nullptr;
  attach(picture, createEvent(conf.conf), nullptr);
  return picture;
}

void UtilUi::disableButton(Node* node, bool grey) {
  if (!node) return;
  // The pause comes 0.1 s later as an action on the node, so a touch within that time still
  // reaches the button. The false argument leaves the listeners of child nodes running.
  node->runAction(Sequence::create({DelayTime::create(0.1f), CallFuncN::create([grey](Node* n) {
                                      dispatcher()->pauseEventListenersForTarget(n, false);
                                      if (grey) n->setColor({120, 120, 120});
                                    })}));
}

void UtilUi::enableButton(Node* node) {
  if (!node) return;
  node->runAction(Sequence::create({DelayTime::create(0.1f), CallFuncN::create([](Node* n) {
                                      // White is set whether or not disableButton greyed the node,
                                      // so a button with a tint of its own must have it set again
                                      // afterwards.
                                      n->setColor({255, 255, 255});
                                      dispatcher()->resumeEventListenersForTarget(n, false);
                                    })}));
}

// A null node counts as not visible, so callers need no check of their own.
bool UtilUi::isVisibleEx(const Node* node) { return node && node->isVisibleInTree(); }
