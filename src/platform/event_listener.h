/*
 * Holds the handlers together with the registration state that the dispatcher, as a friend, reads
 * and writes directly. Callers set handlers and the enabled flag; the dispatcher fills in node,
 * priority and serial on adding, and consults the flags again before it calls a handler.
 */
#pragma once
// Listeners: one-by-one touches (began/moved/ended/cancelled, swallow), keys, and custom events
// by name. A listener is attached to a node (scene-graph priority) or has a fixed priority.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/event.h"
#include "platform/ref.h"

namespace engine {

class Node;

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
  // Set from add() until detach(), also while the listener waits for a running dispatch to end; it
  // blocks a second add.
  bool registered_ = false;
  // Not retained. Null for fixed-priority listeners, and again after removal.
  Node* node_ = nullptr;
  // Zero puts the listener in the scene-graph group; fixed listeners have a nonzero value.
  int fixedPriority_ = 0;
  // Rises with each add and breaks ties between listeners of equal rank.
  uint64_t serial_ = 0;
};

class EventListenerTouchOneByOne : public EventListener {
 public:
  static EventListenerTouchOneByOne* create();
  bool init() { return true; }
  EventListener* clone() const override;
  void setSwallowTouches(bool on) { swallow_ = on; }
  bool isSwallowTouches() const { return swallow_; }

  // Must be set for the listener to claim anything: without it a touch passes by, and the other
  // three handlers are not reached.
  std::function<bool(Touch*, Event*)> onTouchBegan;
  std::function<void(Touch*, Event*)> onTouchMoved;
  std::function<void(Touch*, Event*)> onTouchEnded;
  std::function<void(Touch*, Event*)> onTouchCancelled;

  EventListenerTouchOneByOne() : EventListener(Type::TouchOneByOne) {}

 private:
  friend class EventDispatcher;
  bool swallow_ = false;
  // Ids of the touches being followed; several fingers can be claimed at once.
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

}  // namespace engine
