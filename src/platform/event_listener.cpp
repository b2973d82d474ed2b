/*
 * Makes autoreleased listeners and clones them. A clone takes over the handlers but not the
 * registration, so it can be added for another node while its source stays attached.
 */
#include "platform/event_listener.h"

namespace engine {

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
  return createAutoreleased<EventListenerTouchOneByOne>();
}

// Claims, node, pause and the enabled flag are not copied: the clone starts enabled and without a
// touch, even if its source is in the middle of a drag.
EventListener* EventListenerTouchOneByOne::clone() const {
  auto* l = create();
  l->onTouchBegan = onTouchBegan;
  l->onTouchMoved = onTouchMoved;
  l->onTouchEnded = onTouchEnded;
  l->onTouchCancelled = onTouchCancelled;
  l->swallow_ = swallow_;
  return l;
}

EventListenerKeyboard* EventListenerKeyboard::create() { return createAutoreleased<EventListenerKeyboard>(); }

EventListener* EventListenerKeyboard::clone() const {
  auto* l = create();
  l->onKeyPressed = onKeyPressed;
  l->onKeyReleased = onKeyReleased;
  return l;
}

EventListenerCustom* EventListenerCustom::create(const std::string& name, std::function<void(EventCustom*)> callback) {
  return createAutoreleased<EventListenerCustom>(name, std::move(callback));
}

bool EventListenerCustom::init(const std::string& name, std::function<void(EventCustom*)> callback) {
  name_ = name;
  callback_ = std::move(callback);
  return true;
}

EventListener* EventListenerCustom::clone() const { return create(name_, callback_); }

}  // namespace engine
