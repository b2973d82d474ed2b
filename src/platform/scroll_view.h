#pragma once
// A scroll view: a window (the view size, clipped) onto a larger container moved by
// dragging. With bounce on, the content can be dragged past its edges (at half speed) and
// springs back in 0.2 s when released; without, it stops at the edges. A flick keeps the
// content gliding, slowing down, until it stops or meets an edge. A list view lays its
// items out in a row or a column inside a scroll view.
#include <vector>

#include "platform/scene.h"

namespace engine {

class EventListenerTouchOneByOne;

class ScrollView : public Layer {
 public:
  enum class Direction { Horizontal, Vertical, Both };
  static ScrollView* create(const Size& viewSize, Node* container = nullptr);
  static ScrollView* create() { return create({200, 200}); }
  bool init(const Size& viewSize, Node* container);
  ~ScrollView() override;
  const char* getKind() const override { return "ScrollView"; }
  void describe(Json::Value& out) const override;

  void setDirection(Direction direction) { direction_ = direction; }
  Direction getDirection() const { return direction_; }
  void setBounceable(bool on) { bounce_ = on; }
  bool isBounceable() const { return bounce_; }
  // On by default: a touch the view claims reaches no listener below it.
  void setSwallowTouches(bool on);
  bool isSwallowTouches() const;
  void setTouchEnabled(bool on) { touchEnabled_ = on; }
  bool isTouchEnabled() const { return touchEnabled_; }
  void setViewSize(const Size& size);
  const Size& getViewSize() const { return getContentSize(); }
  Node* getContainer() const { return container_; }
  void setContainer(Node* container);
  // The scrollable size (the container's content size).
  void setInnerContainerSize(const Size& size);
  Size getInnerContainerSize() const;
  // Position of the container in the view; animated moves take 0.2 s.
  void setContentOffset(Vec2 offset, bool animated = false);
  Vec2 getContentOffset() const;
  Vec2 minContainerOffset() const;
  Vec2 maxContainerOffset() const;
  bool isDragging() const { return dragging_; }
  bool isGliding() const;
  void setInertiaEnabled(bool on) { inertia_ = on; }

  void onEnter() override;
  void onExit() override;
  void visit(DrawList& list, const AffineTransform& parentWorld) override;

 protected:
  Vec2 clampOffset(Vec2 offset) const;
  Node* container_ = nullptr;  // retained as well as a child: it may be taken out by hand

 private:
  EventListenerTouchOneByOne* listener_ = nullptr;  // retained
  Direction direction_ = Direction::Vertical;
  bool bounce_ = true;
  bool touchEnabled_ = true;
  bool dragging_ = false;
  bool scrolled_ = false;  // this drag went past the slop and took the touch from the items
  Vec2 dragStart_;
  Vec2 dragRaw_;  // where the finger would put the content with no edges
  Vec2 velocity_;  // points per second, of the finger then of the glide
  double lastMoveTime_ = 0;
  bool inertia_ = true;
  void glide(float dt);
};

class ListView : public ScrollView {
 public:
  enum class Gravity { Start, Center, End };
  static ListView* create(const Size& viewSize = {200, 200});
  bool init(const Size& viewSize);
  ~ListView() override;
  const char* getKind() const override { return "ListView"; }

  void setItemsMargin(float margin);
  float getItemsMargin() const { return margin_; }
  // Across the scrolling axis: left/centre/right (vertical lists), bottom/centre/top (horizontal).
  void setGravity(Gravity gravity);
  void pushBackCustomItem(Node* item);
  void insertCustomItem(Node* item, size_t index);
  void removeItem(size_t index);
  void removeAllItems();
  Node* getItem(size_t index) const { return index < items_.size() ? items_[index] : nullptr; }
  const std::vector<Node*>& getItems() const { return items_; }
  // Lays the items out again (called after each change; call it when an item's size changes).
  void doLayout();

 private:
  // Retained, in list order; children of the container unless taken out by hand.
  std::vector<Node*> items_;
  float margin_ = 0;
  Gravity gravity_ = Gravity::Center;
};

}  // namespace engine
