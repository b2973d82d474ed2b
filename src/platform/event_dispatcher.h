#pragma once
// Touches, keys and custom events. Touch listeners are offered a touch in this order: fixed
// priority below 0 (lowest first), then scene-graph listeners from the top-most drawn node
// down, then fixed priority above 0. A listener whose began handler returns true claims the
// touch and alone receives its moves and end; with swallowing on, nobody after it sees the
// began. Listeners of nodes that are not running, or paused, get nothing. Adding or removing
// listeners (or their nodes) during a dispatch is safe: additions take part from the next one.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/event.h"
#include "platform/event_listener.h"
#include "platform/geometry.h"
#include "platform/ref.h"

namespace engine {

class Node;

class EventDispatcher {
 public:
  EventDispatcher() = default;
  ~EventDispatcher();
  EventDispatcher(const EventDispatcher&) = delete;
  EventDispatcher& operator=(const EventDispatcher&) = delete;

  // The listener is retained until removed (or its node is cleaned up or destroyed).
  void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
  // priority 0 is reserved for scene-graph listeners; it is taken as 1.
  void addEventListenerWithFixedPriority(EventListener* listener, int priority);
  EventListenerCustom* addCustomEventListener(const std::string& name, std::function<void(EventCustom*)> callback);
  void removeEventListener(EventListener* listener);
  void removeEventListenersForTarget(const Node* node, bool recursive = false);
  void removeCustomEventListeners(const std::string& name);
  void removeAllEventListeners();
  void pauseEventListenersForTarget(const Node* node, bool recursive = false);
  void resumeEventListenersForTarget(const Node* node, bool recursive = false);
  std::vector<EventListener*> getListenersForTarget(const Node* node) const;
  size_t listenerCount() const;

  // While disabled (a scene transition runs) touches and keys are dropped.
  void setEnabled(bool on) { enabled_ = on; }
  bool isEnabled() const { return enabled_; }

  // Touches in design coordinates. Returns true when a listener claimed (began) or
  // received (moved/ended/cancelled) the touch.
  bool dispatchTouch(EventTouch::Phase phase, int touchId, Vec2 location);
  // The owner takes a touch over (a scroll view that starts to drag): every other listener that
  // claimed it hears a cancel now and nothing more of it.
  void takeOverTouch(const Touch& touch, const EventListenerTouchOneByOne* owner);
  void dispatchKey(int keyCode, bool pressed);
  void dispatchCustomEvent(const std::string& name, void* userData = nullptr);
  void dispatchEvent(Event* event);

  // Hears every touch and key handed to the dispatcher from outside (not those a handler
  // dispatches while one is delivered), before it is delivered. Empty removes it.
  struct Input {
    enum class Kind { Touch, Key };
    Kind kind = Kind::Touch;
    EventTouch::Phase phase = EventTouch::Phase::Began;
    int id = 0;  // touch id, or key code
    Vec2 location;
    bool pressed = false;
  };
  void setInputObserver(std::function<void(const Input&)> observer) { inputObserver_ = std::move(observer); }

  // Called by the scene graph when drawing order may have changed.
  void markSceneGraphDirty() { sceneGraphDirty_ = true; }

 private:
  void add(EventListener* listener);
  void detach(EventListener* listener);
  void finishDispatch();
  bool deliverable(const EventListener* l) const;
  void orderListeners();
  void collectDrawOrder(const Node* node);
  std::vector<EventListener*>& takeSnapshot();
  bool dispatchTouchEvent(EventTouch& event, Touch& touch);
  void dispatchKeyboardEvent(EventKeyboard& event);
  void dispatchCustom(EventCustom& event);

  std::vector<EventListener*> listeners_;   // retained; registration order
  std::vector<EventListener*> ordered_;     // touch/keyboard listeners in offering order
  std::vector<EventListener*> pendingAdd_;
  std::vector<EventListener*> removed_;
  struct DrawRank {
    const Node* node;
    float globalZ;
    uint32_t rank;
  };
  std::vector<DrawRank> drawOrder_;
  std::deque<std::vector<EventListener*>> snapshots_;  // one per dispatch depth
  std::vector<Touch> touches_;
  int dispatching_ = 0;
  bool orderDirty_ = true;
  bool sceneGraphDirty_ = true;
  bool enabled_ = true;
  uint64_t nextSerial_ = 1;
  std::function<void(const Input&)> inputObserver_;
};

}  // namespace engine
