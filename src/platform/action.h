#pragma once
// The action model. An action run on a node starts at the next action step (when its start
// values are taken) and that step already advances it by the frame's time; an instant action
// completes at that step. Containers drive their parts through update(t), t from 0 to 1.
#include <cstdint>

#include "platform/ref.h"

namespace engine {

class Node;
class ActionManager;

class Action : public Ref {
 public:
  static constexpr int kInvalidTag = -1;

  // A fresh copy, not started, autoreleased.
  virtual Action* clone() const = 0;
  virtual void startWithTarget(Node* target);
  virtual void stop();
  virtual void step(float dt) = 0;
  // t: 0 at the start, 1 at the end.
  virtual void update(float t) {}
  virtual bool isDone() const = 0;

  Node* getTarget() const { return target_; }
  Node* getOriginalTarget() const { return originalTarget_; }
  void setTag(int tag) { tag_ = tag; }
  int getTag() const { return tag_; }

 protected:
  Action() = default;
  Node* target_ = nullptr;
  Node* originalTarget_ = nullptr;
  int tag_ = kInvalidTag;

 private:
  friend class ActionManager;
  uint64_t addedAtStep_ = 0;
  bool started_ = false;
  bool managed_ = false;
};

class FiniteTimeAction : public Action {
 public:
  float getDuration() const { return duration_; }

 protected:
  float duration_ = 0;
};

class ActionInterval : public FiniteTimeAction {
 public:
  bool initWithDuration(float duration);
  void startWithTarget(Node* target) override;
  void step(float dt) override;
  bool isDone() const override;
  double getElapsed() const { return elapsed_; }

 protected:
  double elapsed_ = 0;
};

class ActionInstant : public FiniteTimeAction {
 public:
  void startWithTarget(Node* target) override;
  void step(float dt) override;
  bool isDone() const override { return done_; }
  // Instants act in update(); containers call it once, with t = 1.
  void update(float t) override;

 protected:
  virtual void execute() = 0;

 private:
  bool done_ = false;
};

}  // namespace engine
