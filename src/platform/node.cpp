/*
 * Implements the scene graph: a tree of reference-counted nodes in which a parent retains its
 * children and a child holds a plain pointer back. Changes to geometry only mark the local matrix
 * dirty, and it is rebuilt when next asked for; child order is likewise sorted on demand, while
 * opacity and colour are pushed down the tree at once. Entering and leaving a running tree resumes
 * and pauses a node's timers and actions, which live in the director's scheduler and action
 * manager with the node as their target. visit() then draws the tree in order.
 */
#include "platform/node.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <unordered_set>

#include <json/value.h>

#include "platform/action.h"
#include "platform/action_manager.h"
#include "platform/director.h"
#include "platform/event_dispatcher.h"
#include "platform/game_thread.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/scheduler.h"

namespace engine {

namespace {
// Source of the arrival numbers that order siblings with equal z. It is not atomic; addChild()
// asserts the game thread before using it.
uint64_t g_arrival = 0;
std::atomic<size_t> g_liveNodes{0};
std::mutex g_liveMutex;
// Never freed, so nodes destroyed during static destruction can still remove themselves. Access
// needs g_liveMutex.
std::unordered_set<const Node*>& liveSet() {
  static auto* set = new std::unordered_set<const Node*>();
  return *set;
}
Director* director() { return Director::getInstance(); }
void graphChanged() { director()->getEventDispatcher()->markSceneGraphDirty(); }
}  // namespace

Node::Node() {
  g_liveNodes.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(g_liveMutex);
  liveSet().insert(this);
}

size_t Node::liveCount() { return g_liveNodes.load(std::memory_order_relaxed); }

// The list is a snapshot of plain pointers that are not retained: a pointer is good only while its
// node is known to live.
std::vector<const Node*> Node::liveNodes() {
  std::lock_guard<std::mutex> lock(g_liveMutex);
  return {liveSet().begin(), liveSet().end()};
}

Node* Node::create() { return createAutoreleased<Node>(); }

bool Node::init() { return true; }

Node::~Node() {
  // Children outlive nothing: they were retained by us alone unless someone else holds them.
  for (Node* child : children_) {
    // Someone else may still hold the child, so its parent pointer is cleared before this node
    // disappears.
    child->parent_ = nullptr;
    child->release();
  }
  children_.clear();
  if (userObject_) userObject_->release();
  Director* d = director();
  // The managers refer to this node as a target, so their entries must go before its memory does.
  d->getActionManager()->forgetTarget(this);
  d->getScheduler()->unscheduleAllForTarget(this);
  if (listenerCount_ > 0) d->getEventDispatcher()->removeEventListenersForTarget(this);
  g_liveNodes.fetch_sub(1, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(g_liveMutex);
  liveSet().erase(this);
}

void Node::describe(Json::Value&) const {}

void Node::setPosition(Vec2 p) {
  if (p == position_) return;
  position_ = p;
  // Only the local matrix is cached. World matrices are multiplied up the parents on request, so
  // descendants need no marking.
  transformDirty_ = true;
}

void Node::setAnchorPoint(Vec2 anchor) {
  if (anchor == anchor_) return;
  anchor_ = anchor;
  transformDirty_ = true;
  onContentChanged();
}

void Node::setContentSize(const Size& size) {
  if (size == contentSize_) return;
  contentSize_ = size;
  transformDirty_ = true;
  onContentChanged();
}

void Node::setScale(float sx, float sy) {
  if (sx == scaleX_ && sy == scaleY_) return;
  scaleX_ = sx;
  scaleY_ = sy;
  transformDirty_ = true;
}

void Node::setRotation(float degrees) {
  if (degrees == rotation_) return;
  rotation_ = degrees;
  transformDirty_ = true;
}

void Node::setTurnY(float degrees) {
  if (degrees == turnY_) return;
  turnY_ = degrees;
  transformDirty_ = true;
}

void Node::setOpacity(uint8_t opacity) {
  opacity_ = opacity;
  // A parent that does not cascade counts as fully opaque, whatever its own opacity.
  uint8_t parentOpacity = parent_ && parent_->cascadeOpacity_ ? parent_->displayedOpacity_ : 255;
  updateDisplayedOpacity(parentOpacity);
}

void Node::updateDisplayedOpacity(uint8_t parentOpacity) {
  // Integer product scaled to 0..255 and rounded down: 128 under a parent at 128 gives 16384 / 255
  // = 64, and 255 leaves the other factor unchanged.
  displayedOpacity_ = static_cast<uint8_t>(opacity_ * parentOpacity / 255);
  // Without cascading, the children's values do not depend on this node, so the walk stops here.
  if (!cascadeOpacity_) return;
  for (Node* child : children_) child->updateDisplayedOpacity(displayedOpacity_);
}

void Node::setColor(const Color3B& color) {
  color_ = color;
  Color3B parentColor = parent_ && parent_->cascadeColor_ ? parent_->displayedColor_ : Color3B::white();
  updateDisplayedColor(parentColor);
}

void Node::updateDisplayedColor(const Color3B& parent) {
  // Each channel is multiplied as opacity is: red 200 under a parent's red 100 shows as 78.
  displayedColor_ = {static_cast<uint8_t>(color_.r * parent.r / 255), static_cast<uint8_t>(color_.g * parent.g / 255),
                     static_cast<uint8_t>(color_.b * parent.b / 255)};
  if (!cascadeColor_) return;
  for (Node* child : children_) child->updateDisplayedColor(displayedColor_);
}

void Node::setCascadeOpacityEnabled(bool on) {
  if (cascadeOpacity_ == on) return;
  cascadeOpacity_ = on;
  // Switching off passes 255, which restores the children to their own opacity.
  for (Node* child : children_) child->updateDisplayedOpacity(on ? displayedOpacity_ : 255);
}

void Node::setCascadeColorEnabled(bool on) {
  if (cascadeColor_ == on) return;
  cascadeColor_ = on;
  for (Node* child : children_) child->updateDisplayedColor(on ? displayedColor_ : Color3B::white());
}

void Node::propagateColor() {
  updateDisplayedOpacity(parent_ && parent_->cascadeOpacity_ ? parent_->displayedOpacity_ : 255);
  updateDisplayedColor(parent_ && parent_->cascadeColor_ ? parent_->displayedColor_ : Color3B::white());
}

bool Node::isVisibleInTree() const {
  for (const Node* n = this; n; n = n->parent_)
    if (!n->visible_) return false;
  return true;
}

void Node::setLocalZOrder(int z) {
  if (parent_) {
    // Going through the parent marks its order as dirty and gives this node a new arrival number,
    // placing it after siblings of equal z.
    parent_->reorderChild(this, z);
  } else {
    localZOrder_ = z;
  }
}

void Node::setGlobalZOrder(float z) {
  if (z == globalZOrder_) return;
  globalZOrder_ = z;
  graphChanged();
}

void Node::setUserObject(Ref* object) {
  // Retaining first matters when the same object is set again: releasing first could destroy it.
  if (object) object->retain();
  if (userObject_) userObject_->release();
  userObject_ = object;
}

// --- tree ---

void Node::insertChild(Node* child, int z) {
  child->localZOrder_ = z;
  child->orderOfArrival_ = ++g_arrival;
  children_.push_back(child);
  childrenDirty_ = true;
}

void Node::addChild(Node* child, int localZOrder, int tag, const std::string& name) {
  assertGameThread();
  if (!child) {
    log("Node::addChild: no child given");
    return;
  }
  if (child->parent_) {
    log("Node::addChild: the child already has a parent");
    return;
  }
  // The walk starts at this node, so it catches both adding a node to itself and adding one of its
  // ancestors, either of which would close a loop.
  for (const Node* n = this; n; n = n->parent_) {
    if (n == child) {
      log("Node::addChild: a node cannot be its own child or descendant");
      return;
    }
  }
  child->retain();
  insertChild(child, localZOrder);
  child->tag_ = tag;
  child->name_ = name;
  child->parent_ = this;
  child->transformDirty_ = true;
  // Needs parent_ set above, since the inherited opacity and colour are read through it.
  child->propagateColor();
  graphChanged();
  // A child added to a running tree enters at once. Otherwise it waits for this node's onEnter().
  if (running_) {
    child->onEnter();
    child->onEnterTransitionDidFinish();
  }
}

Node* Node::getChildByTag(int tag) const {
  for (Node* child : children_)
    if (child->tag_ == tag) return child;
  return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
  for (Node* child : children_)
    if (child->name_ == name) return child;
  return nullptr;
}

const std::vector<Node*>& Node::getChildren() const {
  // Returns the live vector, sorted; adding or removing children while iterating over it
  // invalidates the iterators.
  sortAllChildren();
  return children_;
}

Scene* Node::getScene() const {
  const Node* n = this;
  while (n->parent_) n = n->parent_;
  // Null when the topmost node is not a Scene, as in a tree that is not attached to one.
  return const_cast<Scene*>(dynamic_cast<const Scene*>(n));
}

void Node::sortAllChildren() const {
  if (!childrenDirty_) return;
  // Lower z comes first, then earlier arrival. Siblings with (z, arrival) of (0, 5), (0, 7) and
  // (-1, 9) end up as 9, 5, 7.
  std::stable_sort(children_.begin(), children_.end(), [](const Node* a, const Node* b) {
    if (a->localZOrder_ != b->localZOrder_) return a->localZOrder_ < b->localZOrder_;
    return a->orderOfArrival_ < b->orderOfArrival_;
  });
  childrenDirty_ = false;
}

void Node::detachChild(size_t index, bool cleanup) {
  Node* child = children_[index];
  // Leaving first: a child's onExit may look at its parent.
  if (running_) {
    child->onExitTransitionDidStart();
    child->onExit();
  }
  // Without cleanup the child keeps its actions and timers, paused by onExit(), and can continue
  // when added again.
  if (cleanup) child->cleanup();
  // onExit may have moved things around; find the child again.
  auto it = std::find(children_.begin(), children_.end(), child);
  // The child's own callbacks may have removed it already; releasing it again would give up a
  // reference this node no longer holds.
  if (it == children_.end()) return;
  children_.erase(it);
  child->parent_ = nullptr;
  graphChanged();
  // Comes last because it may destroy the child.
  child->release();
}

void Node::removeChild(Node* child, bool cleanup) {
  assertGameThread();
  if (!child) return;
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  detachChild(static_cast<size_t>(it - children_.begin()), cleanup);
}

void Node::removeChildByTag(int tag, bool cleanup) {
  if (Node* child = getChildByTag(tag)) removeChild(child, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
  if (Node* child = getChildByName(name)) removeChild(child, cleanup);
}

void Node::removeAllChildrenWithCleanup(bool cleanup) {
  while (!children_.empty()) detachChild(children_.size() - 1, cleanup);
}

void Node::removeFromParentAndCleanup(bool cleanup) {
  // The parent's release may destroy this node, so nothing here may touch it afterwards.
  if (parent_) parent_->removeChild(this, cleanup);
}

void Node::reorderChild(Node* child, int localZOrder) {
  if (!child || child->parent_ != this) return;
  child->localZOrder_ = localZOrder;
  // A fresh arrival number is given even if z is unchanged, which moves the child behind its
  // equals in the order.
  child->orderOfArrival_ = ++g_arrival;
  childrenDirty_ = true;
  graphChanged();
}

// --- transforms ---

const AffineTransform& Node::getNodeToParentTransform() const {
  if (!transformDirty_) return localTransform_;
  float rad = degreesToRadians(rotation_);
  float c = std::cos(rad), s = std::sin(rad);
  // A turn about the vertical axis is shown flat, by narrowing the width: 60 degrees gives the
  // factor 0.5, and beyond 90 degrees it is negative, which mirrors the node.
  float turn = turnY_ != 0 ? std::cos(degreesToRadians(turnY_)) : 1.0f;
  if (std::fabs(turn) < 1e-6f) turn = 0;  // edge-on exactly, not a sliver of float noise
  float sx = scaleX_ * turn;
  float sy = scaleY_;
  Vec2 ap = getAnchorPointInPoints();
  AffineTransform t;
  // Scale is applied first, then rotation. At 90 degrees with scale 1, the point (1, 0) goes to
  // (0, -1).
  t.a = c * sx;
  t.b = -s * sx;
  t.c = s * sy;
  t.d = c * sy;
  // Shifts the result so that the anchor point lands on position_. Unrotated with scale 2, anchor
  // point (50, 25) and position (100, 100), tx is 0 and ty is 50, so the anchor maps to (100,
  // 100).
  t.tx = position_.x - (t.a * ap.x + t.c * ap.y);
  t.ty = position_.y - (t.b * ap.x + t.d * ap.y);
  localTransform_ = t;
  transformDirty_ = false;
  return localTransform_;
}

AffineTransform Node::getNodeToWorldTransform() const {
  AffineTransform t = getNodeToParentTransform();
  // Each ancestor is multiplied on the left, so a point passes through the node's own matrix first
  // and the root's last.
  for (const Node* p = parent_; p; p = p->parent_) t = p->getNodeToParentTransform() * t;
  return t;
}

Vec2 Node::convertToNodeSpace(Vec2 worldPoint) const { return getWorldToNodeTransform().apply(worldPoint); }
Vec2 Node::convertToWorldSpace(Vec2 nodePoint) const { return getNodeToWorldTransform().apply(nodePoint); }
// The AR forms measure from the anchor point instead of the node's origin.
Vec2 Node::convertToNodeSpaceAR(Vec2 worldPoint) const { return convertToNodeSpace(worldPoint) - getAnchorPointInPoints(); }
Vec2 Node::convertToWorldSpaceAR(Vec2 nodePoint) const { return convertToWorldSpace(nodePoint + getAnchorPointInPoints()); }
Vec2 Node::convertTouchToNodeSpace(const Touch* touch) const {
  return touch ? convertToNodeSpace(touch->getLocation()) : Vec2();
}

Rect Node::getBoundingBox() const {
  // Covers this node's content size only; children reaching outside it are not counted.
  return getNodeToParentTransform().applyToRect({0, 0, contentSize_.width, contentSize_.height});
}

Rect Node::getWorldBoundingBox() const {
  return getNodeToWorldTransform().applyToRect({0, 0, contentSize_.width, contentSize_.height});
}

bool Node::hitTest(Vec2 worldPoint) const {
  // Testing in node space compares against the unrotated content rectangle, so a rotated node is
  // hit by its true shape and not by its bounding box.
  Vec2 p = convertToNodeSpace(worldPoint);
  return Rect(0, 0, contentSize_.width, contentSize_.height).containsPoint(p);
}

// --- life cycle ---

void Node::onEnter() {
  // Set before the children are entered, so a child added from one of their callbacks is entered
  // by addChild() itself; the running_ test below then skips it.
  running_ = true;
  // An explicit pause() outlasts leaving and entering; only resume() ends it.
  if (!pausedByNode_) {
    director()->getScheduler()->resumeTarget(this);
    director()->getActionManager()->resumeTarget(this);
  }
  // Children may be added or removed by a child's onEnter; walk by index over a stable count.
  sortAllChildren();
  for (size_t i = 0; i < children_.size(); ++i) {
    Node* child = children_[i];
    if (!child->running_) child->onEnter();
  }
}

void Node::onEnterTransitionDidFinish() {
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->onEnterTransitionDidFinish();
}

void Node::onExitTransitionDidStart() {
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->onExitTransitionDidStart();
}

void Node::onExit() {
  director()->getScheduler()->pauseTarget(this);
  director()->getActionManager()->pauseTarget(this);
  // Cleared before the children leave, so a child added during their onExit() is not entered.
  running_ = false;
  for (size_t i = 0; i < children_.size(); ++i) {
    Node* child = children_[i];
    if (child->running_) child->onExit();
  }
}

void Node::cleanup() {
  Director* d = director();
  d->getActionManager()->removeAllActionsFromTarget(this);
  d->getScheduler()->unscheduleAllForTarget(this);
  // Unscheduling everything has removed the update callback too, so the flag must follow.
  updateScheduled_ = false;
  if (listenerCount_ > 0) d->getEventDispatcher()->removeEventListenersForTarget(this);
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->cleanup();
}

void Node::pause() {
  // Remembered so that onEnter() and newly added actions or timers respect the pause. Children are
  // not paused.
  pausedByNode_ = true;
  director()->getScheduler()->pauseTarget(this);
  director()->getActionManager()->pauseTarget(this);
  director()->getEventDispatcher()->pauseEventListenersForTarget(this);
}

void Node::resume() {
  pausedByNode_ = false;
  // Outside a running tree timers and actions stay paused until onEnter(); the event listeners
  // below are resumed either way.
  if (running_) {
    director()->getScheduler()->resumeTarget(this);
    director()->getActionManager()->resumeTarget(this);
  }
  director()->getEventDispatcher()->resumeEventListenersForTarget(this);
}

// --- actions ---

Action* Node::runAction(Action* action) {
  assertGameThread();
  if (!action) {
    log("Node::runAction: no action given");
    return nullptr;
  }
  // An action given to a node that is not running, or is paused, starts out paused and waits for
  // onEnter() or resume().
  director()->getActionManager()->addAction(action, this, !running_ || pausedByNode_);
  return action;
}

void Node::stopAllActions() { director()->getActionManager()->removeAllActionsFromTarget(this); }
void Node::stopAction(Action* action) { director()->getActionManager()->removeAction(action); }
void Node::stopActionByTag(int tag) { director()->getActionManager()->removeActionByTag(tag, this); }
void Node::stopAllActionsByTag(int tag) { director()->getActionManager()->removeAllActionsByTag(tag, this); }
Action* Node::getActionByTag(int tag) const { return director()->getActionManager()->getActionByTag(tag, this); }
size_t Node::getNumberOfRunningActions() const {
  return director()->getActionManager()->getNumberOfRunningActionsInTarget(this);
}

// --- scheduling ---

void Node::schedule(ScheduleCallback callback, float interval, unsigned repeat, float delay, const std::string& key) {
  assertGameThread();
  // The same rule as for actions applies: the timer is registered now but starts paused unless the
  // node is running and not paused.
  director()->getScheduler()->schedule(std::move(callback), this, interval, repeat, delay, !running_ || pausedByNode_, key);
}

void Node::unschedule(const std::string& key) { director()->getScheduler()->unschedule(key, this); }
bool Node::isScheduled(const std::string& key) const { return director()->getScheduler()->isScheduled(key, this); }

void Node::unscheduleAllCallbacks() {
  director()->getScheduler()->unscheduleAllForTarget(this);
  updateScheduled_ = false;
}

void Node::scheduleUpdate() {
  assertGameThread();
  updateScheduled_ = true;
  // The closure holds a plain pointer to this node; the destructor's unscheduleAllForTarget() call
  // takes it out of the scheduler.
  director()->getScheduler()->scheduleUpdate(this, 0, !running_ || pausedByNode_, [this](float dt) { update(dt); });
}

void Node::unscheduleUpdate() {
  updateScheduled_ = false;
  director()->getScheduler()->unscheduleUpdate(this);
}

// --- drawing ---

void Node::visit(DrawList& list, const AffineTransform& parentWorld) {
  // Skips the whole subtree, so visible children of a hidden node are not drawn.
  if (!visible_) return;
  const AffineTransform world = parentWorld * getNodeToParentTransform();
  sortAllChildren();
  const float savedZ = list.globalZ();
  size_t i = 0, n = children_.size();
  // Children with negative z are drawn behind this node, the rest after it: for z -1, 0 and 3 the
  // order is -1, the node, 0, 3. This relies on the sort above.
  for (; i < n && children_[i]->localZOrder_ < 0; ++i) children_[i]->visit(list, world);
  // A global z of 0 means that the list's current value applies. Another value covers this node's
  // own draw() only and is restored before the remaining children, so they do not inherit it.
  if (globalZOrder_ != 0) list.setGlobalZ(globalZOrder_);
  draw(list, world);
  list.setGlobalZ(savedZ);
  for (; i < n; ++i) children_[i]->visit(list, world);
}

}  // namespace engine
