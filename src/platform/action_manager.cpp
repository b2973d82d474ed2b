/*
 * Keeps a list of actions per node and steps them in the order they were added to that node.
 * Actions may add, remove or pause others while they run, so a removal during an update just
 * empties a slot and queues the release; compact drops the empty slots, deletes unused entries and
 * releases the queued actions after the loop. byTarget_ finds the same Element objects that
 * elements_ walks and owns.
 */
#include "platform/action_manager.h"

#include <algorithm>

#include "platform/action.h"
#include "platform/log.h"
#include "platform/node.h"

namespace engine {

ActionManager::~ActionManager() {
  removeAllActions();
  compact();
}

ActionManager::Element* ActionManager::find(const Node* target) const {
  auto it = byTarget_.find(target);
  return it == byTarget_.end() ? nullptr : it->second;
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
  if (!action || !target) {
    log("ActionManager: ignored an action without %s", action ? "target" : "action");
    return;
  }
  // An action holds the state of a single run, so it can be in one list at a time. detach clears
  // the flag, after which it may be added again.
  if (action->managed_) {
    log("ActionManager: the action is already running (run a clone of it instead)");
    return;
  }
  Element* e = find(target);
  if (!e) {
    e = new Element();
    e->target = target;
    // The argument counts for a new entry; a node that already has one keeps its paused state.
    e->paused = paused;
    elements_.push_back(e);
    byTarget_.emplace(target, e);
  }
  action->managed_ = true;
  action->retain();
  action->target_ = target;
  action->originalTarget_ = target;
  action->started_ = false;
  // Marks the current step so that update passes over the action this time. The 0 used outside an
  // update matches no step, because stepSerial_ starts at 1 and is raised before use.
  action->addedAtStep_ = updating_ ? stepSerial_ : 0;
  e->actions.push_back(action);
}

// Empties the slot and clears managed_ before stop runs, so a nested removal finds nothing left to
// do. Slots are not erased here, which keeps the indexes of a running loop valid. During an update
// the release waits, as the action may still be on the call stack.
void ActionManager::detach(Element& e, size_t index, bool stop) {
  Action* a = e.actions[index];
  if (!a) return;
  e.actions[index] = nullptr;
  a->managed_ = false;
  // Removed while running: let it tidy up (a shake puts its node back).
  if (stop && a->started_ && a->getTarget()) a->stop();
  needsCompact_ = true;
  if (updating_) released_.push_back(a);
  else a->release();
}

void ActionManager::removeAction(Action* action) {
  if (!action) return;
  // Looked up by the original target, because stop clears the current one.
  Element* e = find(action->getOriginalTarget());
  if (!e) return;
  for (size_t i = 0; i < e->actions.size(); ++i)
    if (e->actions[i] == action) detach(*e, i);
  if (!updating_) compact();
}

void ActionManager::removeAllActionsFromTarget(const Node* target) {
  Element* e = find(target);
  if (!e) return;
  for (size_t i = 0; i < e->actions.size(); ++i) detach(*e, i);
  if (!updating_) compact();
}

void ActionManager::forgetTarget(const Node* target) {
  Element* e = find(target);
  if (!e) return;
  for (size_t i = 0; i < e->actions.size(); ++i) detach(*e, i, false);
  // A new node may be born at this address before compaction; it must not inherit the entry.
  byTarget_.erase(target);
  e->target = nullptr;
  needsCompact_ = true;
  if (!updating_) compact();
}

void ActionManager::removeActionByTag(int tag, const Node* target) {
  Element* e = find(target);
  if (!e) return;
  for (size_t i = 0; i < e->actions.size(); ++i)
    if (e->actions[i] && e->actions[i]->getTag() == tag) {
      detach(*e, i);
      break;
    }
  if (!updating_) compact();
}

void ActionManager::removeAllActionsByTag(int tag, const Node* target) {
  Element* e = find(target);
  if (!e) return;
  for (size_t i = 0; i < e->actions.size(); ++i)
    if (e->actions[i] && e->actions[i]->getTag() == tag) detach(*e, i);
  if (!updating_) compact();
}

void ActionManager::removeAllActions() {
  for (Element* e : elements_)
    for (size_t i = 0; i < e->actions.size(); ++i) detach(*e, i);
  if (!updating_) compact();
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
  Element* e = find(target);
  if (!e) return nullptr;
  for (Action* a : e->actions)
    if (a && a->getTag() == tag) return a;
  return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
  Element* e = find(target);
  if (!e) return 0;
  return static_cast<size_t>(std::count_if(e->actions.begin(), e->actions.end(), [](Action* a) { return a != nullptr; }));
}

size_t ActionManager::getNumberOfRunningActions() const {
  size_t n = 0;
  for (auto& [target, e] : byTarget_) n += getNumberOfRunningActionsInTarget(target);
  return n;
}

// Does nothing for a node without an entry, and the request is not remembered for actions added
// later.
void ActionManager::pauseTarget(const Node* target) {
  if (Element* e = find(target)) e->paused = true;
}

void ActionManager::resumeTarget(const Node* target) {
  if (Element* e = find(target)) e->paused = false;
}

void ActionManager::update(float dt) {
  updating_ = true;
  ++stepSerial_;
  const uint64_t serial = stepSerial_;
  // Uses indexes because an action may make either vector grow while it runs. The Element itself
  // lives on the heap and does not move.
  for (size_t i = 0; i < elements_.size(); ++i) {
    Element* e = elements_[i];
    if (!e->target || e->paused || e->actions.empty()) continue;
    // The node may be removed (and freed) by one of its own actions; keep it for this step.
    Node* target = e->target;
    target->retain();
    for (size_t j = 0; j < e->actions.size(); ++j) {
      Action* a = e->actions[j];
      if (!a || a->addedAtStep_ == serial) continue;
      if (!a->started_) {
        a->started_ = true;
        a->startWithTarget(target);
      }
      a->step(dt);
      // The step may have removed this very action and emptied its slot. The pointer is still
      // valid then, since the release is queued.
      if (e->actions[j] == a && a->isDone()) {
        a->stop();
        detach(*e, j, false);
      }
      // An action may pause its own node; those after it then wait until the node is resumed.
      if (e->paused) break;
    }
    target->release();
  }
  updating_ = false;
  if (needsCompact_) compact();
}

void ActionManager::compact() {
  needsCompact_ = false;
  auto emptied = [this](Element* e) {
    e->actions.erase(std::remove(e->actions.begin(), e->actions.end(), nullptr), e->actions.end());
    if (e->target && !e->actions.empty()) return false;
    // An entry whose node was forgotten has no target and must leave the map alone, as a new node
    // may already be listed under the old address.
    if (e->target) byTarget_.erase(e->target);
    delete e;
    return true;
  };
  elements_.erase(std::remove_if(elements_.begin(), elements_.end(), emptied), elements_.end());
  std::vector<Action*> released;
  // A release can run destructors that reach back into the manager, so the loop walks a private
  // list.
  released.swap(released_);
  for (Action* a : released) a->release();
}

}  // namespace engine
