#pragma once
// What the event dispatcher delivers: touches, key presses and custom events (a name and a
// pointer).
#include <string>

#include "platform/geometry.h"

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

}  // namespace engine
