#include "platform/event_dispatcher.h"

#include <algorithm>

#include "platform/director.h"
#include "platform/log.h"
#include "platform/node.h"
#include "platform/scene.h"

namespace engine {

EventDispatcher::~EventDispatcher() { removeAllEventListeners(); }

// Takes one reference, given back on removal. The serial is fixed here, so a listener parked in
// pendingAdd_ still ranks by the moment it was added.
void EventDispatcher::add(EventListener* listener) {
  if (listener->registered_) {
    log("EventDispatcher: a listener can be added only once (clone it for another node)");
    return;
  }
  listener->retain();
  listener->registered_ = true;
  listener->serial_ = nextSerial_++;
  if (listener->node_) ++listener->node_->listenerCount_;
  if (dispatching_ > 0) {
    pendingAdd_.push_back(listener);
  } else {
    listeners_.push_back(listener);
    orderDirty_ = true;
  }
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
  if (!listener || !node) {
    log("EventDispatcher: scene-graph listener needs a listener and a node");
    return;
  }
  // Tested before the fields change: overwriting node_ on a registered listener would leave the
  // old node's listenerCount_ too high and make detach() lower the wrong one.
  if (listener->registered_) {
    log("EventDispatcher: a listener can be added only once (clone it for another node)");
    return;
  }
  listener->node_ = node;
  listener->fixedPriority_ = 0;
  listener->paused_ = false;
  add(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int priority) {
  if (!listener) return;
  if (listener->registered_) {
    log("EventDispatcher: a listener can be added only once (clone it for another node)");
    return;
  }
  listener->node_ = nullptr;
  // Zero marks the scene-graph group in orderListeners(), where a listener without a node would be
  // ranked by a null node.
  listener->fixedPriority_ = priority == 0 ? 1 : priority;
  add(listener);
}

EventListenerCustom* EventDispatcher::addCustomEventListener(const std::string& name,
                                                             std::function<void(EventCustom*)> callback) {
  auto* listener = EventListenerCustom::create(name, std::move(callback));
  addEventListenerWithFixedPriority(listener, 1);
  return listener;
}

// Clearing registered_ makes deliverable() turn the listener away in snapshots already taken.
// ordered_ still holds the raw pointer, hence the dirty flag. During a dispatch the reference
// moves to removed_, because a snapshot may still reach the listener or be inside its handler;
// otherwise it is released here and may be destroyed.
void EventDispatcher::detach(EventListener* listener) {
  if (!listener->registered_) return;
  listener->registered_ = false;
  if (listener->node_) {
    --listener->node_->listenerCount_;
    listener->node_ = nullptr;
  }
  orderDirty_ = true;
  auto it = std::find(listeners_.begin(), listeners_.end(), listener);
  if (it != listeners_.end()) {
    listeners_.erase(it);
  } else {
    auto pending = std::find(pendingAdd_.begin(), pendingAdd_.end(), listener);
    if (pending != pendingAdd_.end()) pendingAdd_.erase(pending);
  }
  if (dispatching_ > 0) removed_.push_back(listener);
  else listener->release();
}

void EventDispatcher::removeEventListener(EventListener* listener) {
  if (listener) detach(listener);
}

void EventDispatcher::removeEventListenersForTarget(const Node* node, bool recursive) {
  if (!node) return;
  if (node->listenerCount_ > 0) {
    // detach() erases from both vectors, so the matches are gathered before the first one is
    // removed.
    std::vector<EventListener*> doomed;
    for (EventListener* l : listeners_)
      if (l->node_ == node) doomed.push_back(l);
    for (EventListener* l : pendingAdd_)
      if (l->node_ == node) doomed.push_back(l);
    for (EventListener* l : doomed) detach(l);
  }
  if (recursive)
    for (Node* child : node->getChildren()) removeEventListenersForTarget(child, true);
}

void EventDispatcher::removeCustomEventListeners(const std::string& name) {
  std::vector<EventListener*> doomed;
  for (EventListener* l : listeners_)
    if (l->type_ == EventListener::Type::Custom && static_cast<EventListenerCustom*>(l)->name_ == name) doomed.push_back(l);
  for (EventListener* l : pendingAdd_)
    if (l->type_ == EventListener::Type::Custom && static_cast<EventListenerCustom*>(l)->name_ == name) doomed.push_back(l);
  for (EventListener* l : doomed) detach(l);
}

void EventDispatcher::removeAllEventListeners() {
  std::vector<EventListener*> doomed = listeners_;
  doomed.insert(doomed.end(), pendingAdd_.begin(), pendingAdd_.end());
  for (EventListener* l : doomed) detach(l);
}

// The flag is read at delivery, so pausing inside a handler also silences listeners further down
// the running snapshot. Listeners added to the node later start unpaused.
void EventDispatcher::pauseEventListenersForTarget(const Node* node, bool recursive) {
  if (!node) return;
  if (node->listenerCount_ > 0) {
    for (EventListener* l : listeners_)
      if (l->node_ == node) l->paused_ = true;
    for (EventListener* l : pendingAdd_)
      if (l->node_ == node) l->paused_ = true;
  }
  if (recursive)
    for (Node* child : node->getChildren()) pauseEventListenersForTarget(child, true);
}

void EventDispatcher::resumeEventListenersForTarget(const Node* node, bool recursive) {
  if (!node) return;
  if (node->listenerCount_ > 0) {
    for (EventListener* l : listeners_)
      if (l->node_ == node) l->paused_ = false;
    for (EventListener* l : pendingAdd_)
      if (l->node_ == node) l->paused_ = false;
  }
  if (recursive)
    for (Node* child : node->getChildren()) resumeEventListenersForTarget(child, true);
}

std::vector<EventListener*> EventDispatcher::getListenersForTarget(const Node* node) const {
  std::vector<EventListener*> out;
  for (EventListener* l : listeners_)
    if (l->node_ == node) out.push_back(l);
  for (EventListener* l : pendingAdd_)
    if (l->node_ == node) out.push_back(l);
  return out;
}

size_t EventDispatcher::listenerCount() const { return listeners_.size() + pendingAdd_.size(); }

// Asked just before each call, not when the snapshot is made, because an earlier handler may have
// removed, disabled or paused the listener or stopped its node.
bool EventDispatcher::deliverable(const EventListener* l) const {
  return l->registered_ && l->enabled_ && !l->paused_ && (!l->node_ || l->node_->isRunning());
}

// The first loop ends at the first child with a z of 0 or more, so it counts on children being
// sorted by local z: with -1, 0, 2 the node lands after the first child.
void EventDispatcher::collectDrawOrder(const Node* node) {
  // The same walk as drawing: children below 0 first, then the node, then the rest.
  const auto& children = node->getChildren();
  size_t i = 0;
  for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i) collectDrawOrder(children[i]);
  drawOrder_.push_back({node, node->getGlobalZOrder(), static_cast<uint32_t>(drawOrder_.size())});
  for (; i < children.size(); ++i) collectDrawOrder(children[i]);
}

// Serials settle ties: fixed priorities 5, -1, 5 come out as -1, then the two 5s in the order they
// were added. The same holds for two listeners on one node.
void EventDispatcher::orderListeners() {
  if (!orderDirty_ && !sceneGraphDirty_) return;
  ordered_.clear();
  bool anySceneGraph = false;
  for (EventListener* l : listeners_) {
    if (l->type_ == EventListener::Type::Custom) continue;
    ordered_.push_back(l);
    anySceneGraph |= l->node_ != nullptr;
  }
  drawOrder_.clear();
  if (anySceneGraph) {
    if (Scene* scene = Director::getInstance()->getRunningScene()) collectDrawOrder(scene);
    // Stable, so nodes with equal global z keep their walk order: A, B, C with z 0, 1, 0 become A,
    // C, B with ranks 0, 1, 2, and a touch is offered to B, C, A.
    std::stable_sort(drawOrder_.begin(), drawOrder_.end(),
                     [](const DrawRank& a, const DrawRank& b) { return a.globalZ < b.globalZ; });
    for (uint32_t i = 0; i < drawOrder_.size(); ++i) drawOrder_[i].rank = i;
    std::sort(drawOrder_.begin(), drawOrder_.end(), [](const DrawRank& a, const DrawRank& b) { return a.node < b.node; });
  }
  auto rankOf = [this](const Node* node) -> int64_t {
    auto it = std::lower_bound(drawOrder_.begin(), drawOrder_.end(), node,
                               [](const DrawRank& r, const Node* n) { return r.node < n; });
    // A node outside the running scene gets -1 and so sorts behind every drawn one.
    return it != drawOrder_.end() && it->node == node ? static_cast<int64_t>(it->rank) : -1;
  };
  auto group = [](const EventListener* l) { return l->fixedPriority_ < 0 ? 0 : l->fixedPriority_ == 0 ? 1 : 2; };
  std::stable_sort(ordered_.begin(), ordered_.end(), [&](const EventListener* a, const EventListener* b) {
    int ga = group(a), gb = group(b);
    if (ga != gb) return ga < gb;
    if (ga == 1) {
      int64_t ra = rankOf(a->node_), rb = rankOf(b->node_);
      if (ra != rb) return ra > rb;
      return a->serial_ < b->serial_;
    }
    if (a->fixedPriority_ != b->fixedPriority_) return a->fixedPriority_ < b->fixedPriority_;
    return a->serial_ < b->serial_;
  });
  orderDirty_ = false;
  sceneGraphDirty_ = false;
}

// dispatching_ must already be raised: depth 1 uses slot 0, a dispatch from within a handler slot
// 1. Growing a deque at its end keeps references to its elements valid, so the outer loop does not
// lose its vector.
std::vector<EventListener*>& EventDispatcher::takeSnapshot() {
  if (snapshots_.size() < static_cast<size_t>(dispatching_)) snapshots_.resize(static_cast<size_t>(dispatching_));
  return snapshots_[static_cast<size_t>(dispatching_ - 1)];
}

void EventDispatcher::finishDispatch() {
  if (dispatching_ > 0) return;
  if (!pendingAdd_.empty()) {
    listeners_.insert(listeners_.end(), pendingAdd_.begin(), pendingAdd_.end());
    pendingAdd_.clear();
    orderDirty_ = true;
  }
  if (!removed_.empty()) {
    std::vector<EventListener*> doomed;
    // Swapped out first because a release can destroy a listener and what its handlers captured,
    // and code run by that may change removed_ again.
    doomed.swap(removed_);
    for (EventListener* l : doomed) l->release();
  }
}

bool EventDispatcher::dispatchTouch(EventTouch::Phase phase, int touchId, Vec2 location) {
  // Depth zero means the input did not come from a handler. The observer runs before the enabled_
  // test, so it also hears input that is then dropped.
  if (inputObserver_ && dispatching_ == 0) {
    Input input;
    input.phase = phase;
    input.id = touchId;
    input.location = location;
    inputObserver_(input);
  }
  if (!enabled_) return false;
  auto it = std::find_if(touches_.begin(), touches_.end(), [touchId](const Touch& t) { return t.getId() == touchId; });
  if (phase == EventTouch::Phase::Began) {
    if (it != touches_.end()) {
      // The end of the previous touch with this id was lost: its claimers hear a cancel.
      Touch stale = *it;
      // Erased before the cancel goes out, since a handler may dispatch touches itself and change
      // touches_, which could invalidate the iterator.
      touches_.erase(it);
      EventTouch cancel(EventTouch::Phase::Cancelled);
      dispatchTouchEvent(cancel, stale);
    }
    touches_.emplace_back();
    it = touches_.end() - 1;
    it->setTouchInfo(touchId, location, true);
  } else {
    if (it == touches_.end()) return false;  // a move or end without a began: nobody claimed it
    it->setTouchInfo(touchId, location, false);
  }
  // Handlers get a copy, as a nested dispatch may change or erase the entry in touches_. An ended
  // touch is dropped before delivery, which frees its id for a new began.
  Touch touch = *it;
  if (phase == EventTouch::Phase::Ended || phase == EventTouch::Phase::Cancelled) touches_.erase(it);
  EventTouch event(phase);
  return dispatchTouchEvent(event, touch);
}

// A claim is recorded by touch id in the listener's claimed_, which is how moves and the end find
// their way back. For those phases a deliverable claimer counts as handling the touch even if it
// has no handler set.
bool EventDispatcher::dispatchTouchEvent(EventTouch& event, Touch& touch) {
  orderListeners();
  ++dispatching_;
  auto& snapshot = takeSnapshot();
  bool handled = false;
  const int id = touch.getId();
  const auto phase = event.getPhase();
  if (phase == EventTouch::Phase::Began) {
    snapshot.assign(ordered_.begin(), ordered_.end());
  } else {
    // Only the claimers of this touch hear its moves and end; most frames of a drag have one.
    for (EventListener* base : ordered_) {
      if (base->type_ != EventListener::Type::TouchOneByOne) continue;
      const auto& claimed = static_cast<EventListenerTouchOneByOne*>(base)->claimed_;
      if (std::find(claimed.begin(), claimed.end(), id) != claimed.end()) snapshot.push_back(base);
    }
  }
  for (EventListener* base : snapshot) {
    if (base->type_ != EventListener::Type::TouchOneByOne) continue;
    auto* l = static_cast<EventListenerTouchOneByOne*>(base);
    if (phase == EventTouch::Phase::Began) {
      if (!deliverable(l) || !l->onTouchBegan) continue;
      Node* node = l->node_;
      // The handler may remove its own node; the extra reference keeps the node alive until the
      // handler returns.
      if (node) node->retain();
      event.setCurrentTarget(node);
      bool claimed = l->onTouchBegan(&touch, &event);
      if (node) node->release();
      if (claimed) {
        // A listener removed by its own handler still swallowed what it claimed.
        if (l->registered_) l->claimed_.push_back(id);
        handled = true;
        if (l->swallow_) break;
      }
    } else {
      // Looked up again because a handler called earlier in this loop may have dispatched the end
      // of this touch and cleared the claim.
      auto c = std::find(l->claimed_.begin(), l->claimed_.end(), id);
      if (c == l->claimed_.end()) continue;
      bool ends = phase != EventTouch::Phase::Moved;
      // Dropped before the deliverable() test, so a listener paused in mid-drag loses its claim
      // here though its handler is not called. A move leaves the claim, so a resumed listener
      // hears the next one.
      if (ends) l->claimed_.erase(c);
      if (!deliverable(l)) continue;
      auto& handler = phase == EventTouch::Phase::Moved ? l->onTouchMoved
                      : phase == EventTouch::Phase::Ended ? l->onTouchEnded : l->onTouchCancelled;
      handled = true;
      if (!handler) continue;
      Node* node = l->node_;
      if (node) node->retain();
      event.setCurrentTarget(node);
      handler(&touch, &event);
      if (node) node->release();
    }
    if (event.isStopped()) break;
  }
  snapshot.clear();
  --dispatching_;
  finishDispatch();
  return handled;
}

void EventDispatcher::takeOverTouch(const Touch& touch, const EventListenerTouchOneByOne* owner) {
  orderListeners();
  ++dispatching_;
  auto& snapshot = takeSnapshot();
  const int id = touch.getId();
  for (EventListener* base : ordered_) {
    if (base->type_ != EventListener::Type::TouchOneByOne || base == owner) continue;
    const auto& claimed = static_cast<EventListenerTouchOneByOne*>(base)->claimed_;
    if (std::find(claimed.begin(), claimed.end(), id) != claimed.end()) snapshot.push_back(base);
  }
  Touch copy = touch;
  EventTouch cancel(EventTouch::Phase::Cancelled);
  for (EventListener* base : snapshot) {
    auto* l = static_cast<EventListenerTouchOneByOne*>(base);
    auto c = std::find(l->claimed_.begin(), l->claimed_.end(), id);
    if (c == l->claimed_.end()) continue;
    l->claimed_.erase(c);
    if (!deliverable(l) || !l->onTouchCancelled) continue;
    Node* node = l->node_;
    if (node) node->retain();
    cancel.setCurrentTarget(node);
    l->onTouchCancelled(&copy, &cancel);
    if (node) node->release();
  }
  snapshot.clear();
  --dispatching_;
  finishDispatch();
}

void EventDispatcher::dispatchKey(int keyCode, bool pressed) {
  if (inputObserver_ && dispatching_ == 0) {
    Input input;
    input.kind = Input::Kind::Key;
    input.id = keyCode;
    input.pressed = pressed;
    inputObserver_(input);
  }
  if (!enabled_) return;
  EventKeyboard event(keyCode, pressed);
  dispatchKeyboardEvent(event);
}

void EventDispatcher::dispatchKeyboardEvent(EventKeyboard& event) {
  orderListeners();
  ++dispatching_;
  auto& snapshot = takeSnapshot();
  snapshot.assign(ordered_.begin(), ordered_.end());
  for (EventListener* base : snapshot) {
    if (base->type_ != EventListener::Type::Keyboard || !deliverable(base)) continue;
    auto* l = static_cast<EventListenerKeyboard*>(base);
    auto& handler = event.isPressed() ? l->onKeyPressed : l->onKeyReleased;
    if (!handler) continue;
    Node* node = l->node_;
    if (node) node->retain();
    event.setCurrentTarget(node);
    handler(event.getKeyCode(), &event);
    if (node) node->release();
    if (event.isStopped()) break;
  }
  snapshot.clear();
  --dispatching_;
  finishDispatch();
}

void EventDispatcher::dispatchCustomEvent(const std::string& name, void* userData) {
  EventCustom event(name, userData);
  dispatchCustom(event);
}

// Does not consult enabled_, so custom events still go out while touches and keys are dropped.
// Matches are called in registration order, whatever their fixed priority.
void EventDispatcher::dispatchCustom(EventCustom& event) {
  ++dispatching_;
  auto& snapshot = takeSnapshot();
  for (EventListener* l : listeners_)
    if (l->type_ == EventListener::Type::Custom && static_cast<EventListenerCustom*>(l)->name_ == event.getEventName())
      snapshot.push_back(l);
  for (size_t i = 0; i < snapshot.size(); ++i) {
    auto* l = static_cast<EventListenerCustom*>(snapshot[i]);
    if (!deliverable(l) || !l->callback_) continue;
    Node* node = l->node_;
    if (node) node->retain();
    event.setCurrentTarget(node);
    l->callback_(&event);
    if (node) node->release();
    if (event.isStopped()) break;
  }
  snapshot.clear();
  --dispatching_;
  finishDispatch();
}

// The event is not deleted here. A touch event is refused because it carries no id or location to
// deliver.
void EventDispatcher::dispatchEvent(Event* event) {
  if (!event) return;
  switch (event->getType()) {
    case Event::Type::Touch: log("EventDispatcher: dispatch touches through dispatchTouch"); break;
    case Event::Type::Keyboard: if (enabled_) dispatchKeyboardEvent(*static_cast<EventKeyboard*>(event)); break;
    case Event::Type::Custom: dispatchCustom(*static_cast<EventCustom*>(event)); break;
  }
}

}  // namespace engine
