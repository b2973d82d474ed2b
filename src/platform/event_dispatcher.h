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

#include "platform/geometry.h"
#include "platform/ref.h"

namespace engine {

class Node;

class Touch {
 public:
  int getId() const { return id_; }
  // Design (world) coordinates, y up.
  Vec2 getLocation() const { return location_; }
  Vec2 getPreviousLocation() const { return previous_; }
  Vec2 getStartLocation() const { return start_; }
  Vec2 getDelta() const { return location_ - previous_; }
  void setTouchInfo(int id, Vec2 location, bool start);

 private:
  int id_ = 0;
  Vec2 location_, previous_, start_;
};

class Event {
 public:
  enum class Type { Touch, Keyboard, Custom };
  explicit Event(Type type) : type_(type) {}
  virtual ~Event() = default;
  Type getType() const { return type_; }
  // Offered to no further listener.
  void stopPropagation() { stopped_ = true; }
  bool isStopped() const { return stopped_; }
  // The node of the listener being called (null for fixed-priority listeners).
  Node* getCurrentTarget() const { return currentTarget_; }
  void setCurrentTarget(Node* node) { currentTarget_ = node; }

 private:
  Type type_;
  bool stopped_ = false;
  Node* currentTarget_ = nullptr;
};

class EventTouch : public Event {
 public:
  enum class Phase { Began, Moved, Ended, Cancelled };
  explicit EventTouch(Phase phase) : Event(Type::Touch), phase_(phase) {}
  Phase getPhase() const { return phase_; }

 private:
  Phase phase_;
};

// Key codes as the game knows them; the desktop maps Escape to kKeyBack.
constexpr int kKeyBack = 6;

class EventKeyboard : public Event {
 public:
  EventKeyboard(int keyCode, bool pressed) : Event(Type::Keyboard), keyCode_(keyCode), pressed_(pressed) {}
  int getKeyCode() const { return keyCode_; }
  bool isPressed() const { return pressed_; }

 private:
  int keyCode_;
  bool pressed_;
};

class EventCustom : public Event {
 public:
  explicit EventCustom(std::string name, void* userData = nullptr)
      : Event(Type::Custom), name_(std::move(name)), userData_(userData) {}
  const std::string& getEventName() const { return name_; }
  void* getUserData() const { return userData_; }
  void setUserData(void* data) { userData_ = data; }

 private:
  std::string name_;
  void* userData_;
};

class EventListener : public Ref {
 public:
  enum class Type { TouchOneByOne, Keyboard, Custom };
  Type getType() const { return type_; }
  void setEnabled(bool on) { enabled_ = on; }
  bool isEnabled() const { return enabled_; }
  bool isPaused() const { return paused_; }
  bool isRegistered() const { return registered_; }
  Node* getAssociatedNode() const { return node_; }
  int getFixedPriority() const { return fixedPriority_; }
  virtual EventListener* clone() const = 0;

 protected:
  explicit EventListener(Type type) : type_(type) {}

 private:
  friend class EventDispatcher;
  Type type_;
  bool enabled_ = true;
  bool paused_ = false;
  bool registered_ = false;
  Node* node_ = nullptr;
  int fixedPriority_ = 0;
  uint64_t serial_ = 0;
};

class EventListenerTouchOneByOne : public EventListener {
 public:
  static EventListenerTouchOneByOne* create();
  bool init() { return true; }
  EventListener* clone() const override;
  void setSwallowTouches(bool on) { swallow_ = on; }
  bool isSwallowTouches() const { return swallow_; }

  std::function<bool(Touch*, Event*)> onTouchBegan;
  std::function<void(Touch*, Event*)> onTouchMoved;
  std::function<void(Touch*, Event*)> onTouchEnded;
  std::function<void(Touch*, Event*)> onTouchCancelled;

  EventListenerTouchOneByOne() : EventListener(Type::TouchOneByOne) {}

 private:
  friend class EventDispatcher;
  bool swallow_ = false;
  std::vector<int> claimed_;
};

class EventListenerKeyboard : public EventListener {
 public:
  static EventListenerKeyboard* create();
  bool init() { return true; }
  EventListener* clone() const override;
  std::function<void(int keyCode, Event*)> onKeyPressed;
  std::function<void(int keyCode, Event*)> onKeyReleased;

  EventListenerKeyboard() : EventListener(Type::Keyboard) {}
};

class EventListenerCustom : public EventListener {
 public:
  static EventListenerCustom* create(const std::string& name, std::function<void(EventCustom*)> callback);
  bool init(const std::string& name, std::function<void(EventCustom*)> callback);
  EventListener* clone() const override;
  const std::string& getEventName() const { return name_; }

  EventListenerCustom() : EventListener(Type::Custom) {}

 private:
  friend class EventDispatcher;
  std::string name_;
  std::function<void(EventCustom*)> callback_;
};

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
  void dispatchKey(int keyCode, bool pressed);
  void dispatchCustomEvent(const std::string& name, void* userData = nullptr);
  void dispatchEvent(Event* event);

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
};

}  // namespace engine
