#pragma once
// The scene-graph node: transform, colour, ordering, identity, children, life cycle, and the
// entry points to actions and scheduled callbacks. Children are retained by their parent and
// kept ordered by local z-order, then by order of arrival.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/ref.h"

namespace Json {
class Value;
}

namespace engine {

class Action;
class Scene;
class Touch;
class DrawList;

class Node : public Ref {
 public:
  static constexpr int kInvalidTag = -1;

  Node();
  static Node* create();
  virtual bool init();
  ~Node() override;
  // Nodes alive in the process (what a leak check compares), and each of them (for finding
  // what holds one; game thread).
  static size_t liveCount();
  static std::vector<const Node*> liveNodes();

  // What the automation tree calls this node ("Sprite", "Label", …).
  virtual const char* getKind() const { return "Node"; }
  // Adds kind-specific fields (picture, text, …) to a node's automation description.
  virtual void describe(Json::Value& out) const;

  // --- geometry (in the parent's space) ---
  void setPosition(Vec2 p);
  void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
  void setPositionX(float x) { setPosition(Vec2(x, position_.y)); }
  void setPositionY(float y) { setPosition(Vec2(position_.x, y)); }
  Vec2 getPosition() const { return position_; }
  float getPositionX() const { return position_.x; }
  float getPositionY() const { return position_.y; }
  // (0,0) bottom-left, (1,1) top-right of the content; the position is where it sits.
  virtual void setAnchorPoint(Vec2 anchor);
  Vec2 getAnchorPoint() const { return anchor_; }
  Vec2 getAnchorPointInPoints() const { return {anchor_.x * contentSize_.width, anchor_.y * contentSize_.height}; }
  virtual void setContentSize(const Size& size);
  const Size& getContentSize() const { return contentSize_; }
  void setScale(float s) { setScale(s, s); }
  void setScale(float sx, float sy);
  void setScaleX(float sx) { setScale(sx, scaleY_); }
  void setScaleY(float sy) { setScale(scaleX_, sy); }
  float getScale() const { return scaleX_; }
  float getScaleX() const { return scaleX_; }
  float getScaleY() const { return scaleY_; }
  // Degrees, clockwise.
  void setRotation(float degrees);
  float getRotation() const { return rotation_; }
  // A 3-D turn about the node's vertical axis, in degrees, seen in orthographic projection:
  // the content narrows by cos(angle) (90° is edge-on). Orbit and flip actions drive it.
  void setTurnY(float degrees);
  float getTurnY() const { return turnY_; }

  // --- colour ---
  virtual void setOpacity(uint8_t opacity);
  uint8_t getOpacity() const { return opacity_; }
  uint8_t getDisplayedOpacity() const { return displayedOpacity_; }
  virtual void setColor(const Color3B& color);
  const Color3B& getColor() const { return color_; }
  const Color3B& getDisplayedColor() const { return displayedColor_; }
  // With cascading on, children show their own opacity (colour) times this node's displayed one.
  void setCascadeOpacityEnabled(bool on);
  bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }
  void setCascadeColorEnabled(bool on);
  bool isCascadeColorEnabled() const { return cascadeColor_; }
  virtual void updateDisplayedOpacity(uint8_t parentOpacity);
  virtual void updateDisplayedColor(const Color3B& parentColor);

  virtual void setVisible(bool visible) { visible_ = visible; }
  bool isVisible() const { return visible_; }
  // This node and every ancestor visible.
  bool isVisibleInTree() const;

  // --- ordering and identity ---
  void setLocalZOrder(int z);
  int getLocalZOrder() const { return localZOrder_; }
  // Drawing order across the whole scene: higher draws later (above); 0 keeps tree order.
  void setGlobalZOrder(float z);
  float getGlobalZOrder() const { return globalZOrder_; }
  uint64_t getOrderOfArrival() const { return orderOfArrival_; }
  void setTag(int tag) { tag_ = tag; }
  int getTag() const { return tag_; }
  void setName(const std::string& name) { name_ = name; }
  const std::string& getName() const { return name_; }
  void setUserTag(intptr_t value) { userTag_ = value; }
  intptr_t getUserTag() const { return userTag_; }
  // Retained while set.
  void setUserObject(Ref* object);
  Ref* getUserObject() const { return userObject_; }

  // --- tree ---
  virtual void addChild(Node* child, int localZOrder, int tag, const std::string& name);
  void addChild(Node* child) { addChild(child, child ? child->localZOrder_ : 0, child ? child->tag_ : kInvalidTag, child ? child->name_ : std::string()); }
  void addChild(Node* child, int localZOrder) { addChild(child, localZOrder, child ? child->tag_ : kInvalidTag, child ? child->name_ : std::string()); }
  void addChild(Node* child, int localZOrder, int tag) { addChild(child, localZOrder, tag, child ? child->name_ : std::string()); }
  void addChild(Node* child, int localZOrder, const std::string& name) { addChild(child, localZOrder, child ? child->tag_ : kInvalidTag, name); }
  Node* getChildByTag(int tag) const;
  Node* getChildByName(const std::string& name) const;
  // Ordered by local z-order, then order of arrival. Copy it before removing children while
  // walking it.
  const std::vector<Node*>& getChildren() const;
  size_t getChildrenCount() const { return children_.size(); }
  Node* getParent() const { return parent_; }
  // The scene this node belongs to (null when not under one).
  Scene* getScene() const;
  virtual void removeChild(Node* child, bool cleanup = true);
  void removeChildByTag(int tag, bool cleanup = true);
  void removeChildByName(const std::string& name, bool cleanup = true);
  virtual void removeAllChildrenWithCleanup(bool cleanup);
  void removeAllChildren() { removeAllChildrenWithCleanup(true); }
  void removeFromParentAndCleanup(bool cleanup);
  void removeFromParent() { removeFromParentAndCleanup(true); }
  virtual void reorderChild(Node* child, int localZOrder);
  void sortAllChildren() const;

  // --- transforms and coordinate conversion ---
  const AffineTransform& getNodeToParentTransform() const;
  AffineTransform getParentToNodeTransform() const { return getNodeToParentTransform().inverse(); }
  AffineTransform getNodeToWorldTransform() const;
  AffineTransform getWorldToNodeTransform() const { return getNodeToWorldTransform().inverse(); }
  Vec2 convertToNodeSpace(Vec2 worldPoint) const;
  Vec2 convertToWorldSpace(Vec2 nodePoint) const;
  // The same, measured from the anchor point rather than the bottom-left corner.
  Vec2 convertToNodeSpaceAR(Vec2 worldPoint) const;
  Vec2 convertToWorldSpaceAR(Vec2 nodePoint) const;
  Vec2 convertTouchToNodeSpace(const Touch* touch) const;
  // The content rectangle in the parent's space (axis-aligned around the transformed content).
  Rect getBoundingBox() const;
  Rect getWorldBoundingBox() const;
  // True when worldPoint lies inside the content rectangle.
  bool hitTest(Vec2 worldPoint) const;

  // --- life cycle ---
  virtual void onEnter();
  virtual void onEnterTransitionDidFinish();
  virtual void onExitTransitionDidStart();
  virtual void onExit();
  // Stops this node's and its descendants' actions, callbacks and listeners.
  virtual void cleanup();
  bool isRunning() const { return running_; }
  // Pauses (resumes) this node's actions, scheduled callbacks and event listeners.
  void pause();
  void resume();

  // --- actions ---
  Action* runAction(Action* action);
  void stopAllActions();
  void stopAction(Action* action);
  void stopActionByTag(int tag);
  void stopAllActionsByTag(int tag);
  Action* getActionByTag(int tag) const;
  size_t getNumberOfRunningActions() const;

  // --- scheduled callbacks (keys are per node; scheduling a key again replaces it) ---
  using ScheduleCallback = std::function<void(float)>;
  static constexpr unsigned kRepeatForever = 0xfffffffeu;
  // interval 0 means every frame; repeat counts runs after the first.
  void schedule(ScheduleCallback callback, float interval, unsigned repeat, float delay, const std::string& key);
  void schedule(ScheduleCallback callback, float interval, const std::string& key) { schedule(std::move(callback), interval, kRepeatForever, 0, key); }
  void schedule(ScheduleCallback callback, const std::string& key) { schedule(std::move(callback), 0, kRepeatForever, 0, key); }
  void scheduleOnce(ScheduleCallback callback, float delay, const std::string& key) { schedule(std::move(callback), 0, 0, delay, key); }
  void unschedule(const std::string& key);
  bool isScheduled(const std::string& key) const;
  void unscheduleAllCallbacks();
  // Calls update(dt) every frame before the keyed callbacks.
  void scheduleUpdate();
  void unscheduleUpdate();
  virtual void update(float dt) {}

  // --- drawing ---
  virtual void visit(DrawList& list, const AffineTransform& parentWorld);
  virtual void draw(DrawList& list, const AffineTransform& world) {}

 protected:
  void markTransformDirty() { transformDirty_ = true; }
  // Called when the content size or anchor changed (labels, layers re-lay out).
  virtual void onContentChanged() {}
  // Displayed colour and opacity down the tree from this node.
  void propagateColor();
  bool pausedByNode_ = false;

 private:
  friend class EventDispatcher;
  uint32_t listenerCount_ = 0;

 private:
  void detachChild(size_t index, bool cleanup);
  void insertChild(Node* child, int z);

  Vec2 position_;
  Vec2 anchor_;
  Size contentSize_;
  float scaleX_ = 1, scaleY_ = 1, rotation_ = 0, turnY_ = 0;
  uint8_t opacity_ = 255, displayedOpacity_ = 255;
  Color3B color_, displayedColor_;
  bool cascadeOpacity_ = false, cascadeColor_ = false;
  bool visible_ = true;
  int localZOrder_ = 0;
  float globalZOrder_ = 0;
  uint64_t orderOfArrival_ = 0;
  int tag_ = kInvalidTag;
  std::string name_;
  intptr_t userTag_ = 0;
  Ref* userObject_ = nullptr;
  Node* parent_ = nullptr;
  mutable std::vector<Node*> children_;
  mutable bool childrenDirty_ = false;
  bool running_ = false;
  bool updateScheduled_ = false;
  mutable bool transformDirty_ = true;
  mutable AffineTransform localTransform_;
};

}  // namespace engine
