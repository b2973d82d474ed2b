#pragma once
// Steps every running action once per frame (driven by the scheduler at system priority).
// Actions added while the manager steps wait for the next step.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace engine {

class Action;
class Node;

class ActionManager {
 public:
  ActionManager() = default;
  ~ActionManager();
  ActionManager(const ActionManager&) = delete;
  ActionManager& operator=(const ActionManager&) = delete;

  void addAction(Action* action, Node* target, bool paused);
  void removeAction(Action* action);
  void removeAllActionsFromTarget(const Node* target);
  // The same without stopping them: the node is being destroyed.
  void forgetTarget(const Node* target);
  void removeActionByTag(int tag, const Node* target);
  void removeAllActionsByTag(int tag, const Node* target);
  void removeAllActions();
  Action* getActionByTag(int tag, const Node* target) const;
  size_t getNumberOfRunningActionsInTarget(const Node* target) const;
  size_t getNumberOfRunningActions() const;

  void pauseTarget(const Node* target);
  void resumeTarget(const Node* target);

  void update(float dt);

 private:
  struct Element {
    Node* target = nullptr;
    std::vector<Action*> actions;  // retained; null slots are removed ones awaiting compaction
    bool paused = false;
  };
  Element* find(const Node* target) const;
  void detach(Element& element, size_t index, bool stop = true);
  void compact();

  std::vector<Element*> elements_;
  std::unordered_map<const Node*, Element*> byTarget_;
  std::vector<Action*> released_;
  uint64_t stepSerial_ = 1;
  bool updating_ = false;
  bool needsCompact_ = false;
};

}  // namespace engine
