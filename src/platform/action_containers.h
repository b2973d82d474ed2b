#pragma once
// Actions made of actions: in sequence, together, repeated, on another node.
#include <initializer_list>
#include <vector>

#include "platform/action.h"

namespace engine {

// Runs its parts one after another; each gets its own share of the total time.
class Sequence : public ActionInterval {
 public:
  static Sequence* create(std::initializer_list<FiniteTimeAction*> actions);
  static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
  bool init(const std::vector<FiniteTimeAction*>& actions);
  ~Sequence() override;
  Action* clone() const override;
  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;

 private:
  std::vector<FiniteTimeAction*> actions_;
  std::vector<double> starts_;
  size_t current_ = 0;
  bool currentStarted_ = false;
};

// Runs its parts together; lasts as long as the longest.
class Spawn : public ActionInterval {
 public:
  static Spawn* create(std::initializer_list<FiniteTimeAction*> actions);
  static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
  bool init(const std::vector<FiniteTimeAction*>& actions);
  ~Spawn() override;
  Action* clone() const override;
  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;

 private:
  std::vector<FiniteTimeAction*> actions_;
  std::vector<bool> finished_;
};

class Repeat : public ActionInterval {
 public:
  static Repeat* create(FiniteTimeAction* action, unsigned times);
  bool init(FiniteTimeAction* action, unsigned times);
  ~Repeat() override;
  Action* clone() const override;
  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;

 private:
  FiniteTimeAction* inner_ = nullptr;
  unsigned times_ = 0, count_ = 0;
};

class RepeatForever : public Action {
 public:
  static RepeatForever* create(ActionInterval* action);
  bool init(ActionInterval* action);
  ~RepeatForever() override;
  Action* clone() const override;
  void startWithTarget(Node* target) override;
  void stop() override;
  void step(float dt) override;
  bool isDone() const override { return false; }

 private:
  ActionInterval* inner_ = nullptr;
};

// Runs an action on another node (the one given), as part of this node's timeline.
class TargetedAction : public ActionInterval {
 public:
  static TargetedAction* create(Node* target, FiniteTimeAction* action);
  bool init(Node* target, FiniteTimeAction* action);
  ~TargetedAction() override;
  Action* clone() const override;
  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;

 private:
  Node* forced_ = nullptr;  // retained
  FiniteTimeAction* inner_ = nullptr;
};

}  // namespace engine
