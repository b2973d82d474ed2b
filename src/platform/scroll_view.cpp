#include "platform/scroll_view.h"

#include <algorithm>
#include <cmath>

#include <json/value.h>

#include "platform/actions.h"
#include "platform/director.h"
#include "platform/event_dispatcher.h"

namespace engine {

namespace {
constexpr int kBounceActionTag = 0x5c011;
constexpr float kBounceSeconds = 0.2f;
constexpr const char* kGlideKey = "scroll_view_glide";
constexpr float kMinGlideSpeed = 60;   // points per second; slower flicks just stop
constexpr float kGlideKeepPerSecond = 0.05f;
constexpr double kStillSeconds = 0.1;  // a finger held this long before lifting flicks nothing
constexpr float kScrollSlop = 12;      // design points a finger may wander and still press an item

double clockNow() { return Director::getInstance()->getTotalTime(); }
}  // namespace

ScrollView* ScrollView::create(const Size& viewSize, Node* container) {
  return createAutoreleased<ScrollView>(viewSize, container);
}

bool ScrollView::init(const Size& viewSize, Node* container) {
  Layer::init();
  setContentSize(viewSize);
  setContainer(container ? container : Layer::create());
  if (!container) container_->setContentSize(viewSize);
  listener_ = EventListenerTouchOneByOne::create();
  listener_->retain();
  // A touch the view takes is its own: what lies below (a dialog's modal closing on a tap
  // outside, the scene behind) never hears a drag or a press on the content. The items' own
  // listeners come first, being drawn above the view.
  listener_->setSwallowTouches(true);
  listener_->onTouchBegan = [this](Touch* touch, Event*) {
    if (!touchEnabled_ || !isVisibleInTree() || dragging_) return false;
    if (!hitTest(touch->getLocation())) return false;
    container_->stopActionByTag(kBounceActionTag);
    unschedule(kGlideKey);
    dragging_ = true;
    scrolled_ = false;
    dragStart_ = touch->getLocation();
    dragRaw_ = container_->getPosition();
    velocity_ = {};
    lastMoveTime_ = clockNow();
    return true;
  };
  listener_->onTouchMoved = [this](Touch* touch, Event*) {
    // Past a few points the finger scrolls: the item it went down on is not pressed after all.
    if (!scrolled_ && (touch->getLocation() - dragStart_).length() > kScrollSlop) {
      scrolled_ = true;
      Director::getInstance()->getEventDispatcher()->takeOverTouch(*touch, listener_);
    }
    // The drag is measured in this node's space so a scaled or turned view scrolls right.
    Vec2 now = convertToNodeSpace(touch->getLocation());
    Vec2 before = convertToNodeSpace(touch->getPreviousLocation());
    Vec2 delta = now - before;
    if (direction_ == Direction::Horizontal) delta.y = 0;
    if (direction_ == Direction::Vertical) delta.x = 0;
    dragRaw_ += delta;
    // Moves that arrive within one frame count as a frame apart.
    double t = clockNow();
    double span = std::max(t - lastMoveTime_, Director::kFrameSeconds);
    Vec2 v = delta * static_cast<float>(1.0 / span);
    velocity_ = t - lastMoveTime_ > kStillSeconds ? v : velocity_ * 0.5f + v * 0.5f;
    lastMoveTime_ = t;
    Vec2 clamped = clampOffset(dragRaw_);
    // Past an edge the content follows at half speed.
    container_->setPosition(bounce_ ? clamped + (dragRaw_ - clamped) * 0.5f : clamped);
  };
  auto release = [this](Touch*, Event*) {
    dragging_ = false;
    Vec2 clamped = clampOffset(container_->getPosition());
    if (!(clamped == container_->getPosition())) {
      setContentOffset(clamped, true);
      return;
    }
    if (!inertia_ || clockNow() - lastMoveTime_ > kStillSeconds || velocity_.length() < kMinGlideSpeed) return;
    schedule([this](float dt) { glide(dt); }, kGlideKey);
  };
  listener_->onTouchEnded = release;
  listener_->onTouchCancelled = release;
  return true;
}

void ScrollView::setSwallowTouches(bool on) { listener_->setSwallowTouches(on); }

bool ScrollView::isSwallowTouches() const { return listener_->isSwallowTouches(); }

ScrollView::~ScrollView() {
  if (listener_) listener_->release();
  if (container_) container_->release();
}

void ScrollView::describe(Json::Value& out) const {
  Vec2 o = getContentOffset();
  out["offset"] = Json::Value(Json::arrayValue);
  out["offset"].append(o.x);
  out["offset"].append(o.y);
}

void ScrollView::onEnter() {
  Layer::onEnter();
  // The view may enter a scene more than once; the test keeps the listener from being added twice.
  if (!listener_->isRegistered())
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener_, this);
}

void ScrollView::onExit() {
  // The end of a drag is not heard while away: let it go now, inside the edges.
  if (dragging_) {
    dragging_ = false;
    setContentOffset(clampOffset(container_->getPosition()));
  }
  Layer::onExit();
}

void ScrollView::setViewSize(const Size& size) { setContentSize(size); }

void ScrollView::setContainer(Node* container) {
  if (!container || container == container_) return;
  // Retained before the old container is let go, so it outlives whatever that release frees.
  container->retain();
  if (container_) {
    removeChild(container_, true);
    container_->release();
  }
  container_ = container;
  // With anchor (0, 0) the position is the container's lower left corner, which the offset limits
  // assume.
  container_->setAnchorPoint({0, 0});
  container_->setPosition(0, 0);
  Node::addChild(container_);
}

void ScrollView::setInnerContainerSize(const Size& size) {
  container_->setContentSize(size);
  // A vertical list starts at its top, as a reader expects.
  if (direction_ == Direction::Vertical) setContentOffset({0, minContainerOffset().y});
  else setContentOffset(clampOffset(getContentOffset()));
}

Size ScrollView::getInnerContainerSize() const { return container_->getContentSize(); }

// The lowest offset still filling the view, with the container's scale counted: view 200, inner
// 300 at scale 2 gives -400. Content smaller than the view gives 0 and cannot scroll. As the
// result is never above 0, the maximum, the bounds passed to std::clamp stay in order.
Vec2 ScrollView::minContainerOffset() const {
  const Size& view = getContentSize();
  Size inner = container_->getContentSize();
  return {std::min(0.0f, view.width - inner.width * container_->getScaleX()),
          std::min(0.0f, view.height - inner.height * container_->getScaleY())};
}

Vec2 ScrollView::maxContainerOffset() const { return {0, 0}; }

Vec2 ScrollView::clampOffset(Vec2 offset) const {
  Vec2 lo = minContainerOffset(), hi = maxContainerOffset();
  return {std::clamp(offset.x, lo.x, hi.x), std::clamp(offset.y, lo.y, hi.y)};
}

// Does not clamp: the offset is used as given, so callers that must stay inside the edges pass it
// through clampOffset() first.
void ScrollView::setContentOffset(Vec2 offset, bool animated) {
  container_->stopActionByTag(kBounceActionTag);
  unschedule(kGlideKey);
  if (!animated) {
    container_->setPosition(offset);
    return;
  }
  Action* move = EaseSineOut::create(MoveTo::create(kBounceSeconds, offset));
  move->setTag(kBounceActionTag);
  container_->runAction(move);
}

Vec2 ScrollView::getContentOffset() const { return container_->getPosition(); }

bool ScrollView::isGliding() const { return isScheduled(kGlideKey); }

void ScrollView::glide(float dt) {
  Vec2 next = container_->getPosition() + velocity_ * dt;
  Vec2 clamped = clampOffset(next);
  if (!(clamped == next)) {
    // Met an edge: stop there rather than fly past it.
    if (clamped.x != next.x) velocity_.x = 0;
    if (clamped.y != next.y) velocity_.y = 0;
  }
  container_->setPosition(clamped);
  // Raising to the power of dt makes the slowdown independent of frame rate: two steps of 0.5 s
  // slow the glide as much as one of 1 s.
  velocity_ = velocity_ * std::pow(kGlideKeepPerSecond, dt);
  if (velocity_.length() < kMinGlideSpeed / 4) unschedule(kGlideKey);
}

void ScrollView::visit(DrawList& list, const AffineTransform& parentWorld) {
  if (!isVisible()) return;
  const AffineTransform world = parentWorld * getNodeToParentTransform();
  const Size& view = getContentSize();
  // Each push needs its pop, so the early return for a hidden view comes before it.
  list.pushClip(world.applyToRect({0, 0, view.width, view.height}));
  Layer::visit(list, parentWorld);
  list.popClip();
}

// --- ListView ---

ListView* ListView::create(const Size& viewSize) { return createAutoreleased<ListView>(viewSize); }

bool ListView::init(const Size& viewSize) { return ScrollView::init(viewSize, nullptr); }

ListView::~ListView() {
  for (Node* item : items_) item->release();
}

void ListView::setItemsMargin(float margin) {
  margin_ = margin;
  doLayout();
}

void ListView::setGravity(Gravity gravity) {
  gravity_ = gravity;
  doLayout();
}

void ListView::pushBackCustomItem(Node* item) { insertCustomItem(item, items_.size()); }

void ListView::insertCustomItem(Node* item, size_t index) {
  // An item that already has a parent is refused; it must be taken out of there first.
  if (!item || item->getParent()) return;
  index = std::min(index, items_.size());
  // This reference belongs to items_ and is given back on removal, in doLayout() for items taken
  // out by hand, or in the destructor.
  item->retain();
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), item);
  container_->addChild(item);
  doLayout();
}

void ListView::removeItem(size_t index) {
  if (index >= items_.size()) return;
  Node* item = items_[index];
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  container_->removeChild(item, true);
  item->release();
  doLayout();
}

void ListView::removeAllItems() {
  for (Node* item : items_) {
    container_->removeChild(item, true);
    item->release();
  }
  items_.clear();
  doLayout();
}

void ListView::doLayout() {
  // Items taken out of the container by hand leave the list.
  auto gone = std::remove_if(items_.begin(), items_.end(), [this](Node* item) {
    if (item->getParent() == container_) return false;
    item->release();
    return true;
  });
  items_.erase(gone, items_.end());
  const Size view = getContentSize();
  // Direction::Both is laid out as a column.
  const bool vertical = getDirection() != Direction::Horizontal;
  float length = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    Size s = items_[i]->getBoundingBox().size;
    length += (vertical ? s.height : s.width) + (i ? margin_ : 0);
  }
  // The container is never shorter than the view. Three items 50 high with margin 10 need 170; in
  // a view 200 high the container is 200, the first item spans 150 to 200 and the next starts
  // below 140.
  Size inner = vertical ? Size(view.width, std::max(length, view.height)) : Size(std::max(length, view.width), view.height);
  container_->setContentSize(inner);
  // Vertical lists run top to bottom, horizontal ones left to right.
  float cursor = vertical ? inner.height : 0;
  for (Node* item : items_) {
    Size s = item->getBoundingBox().size;
    Vec2 ap = item->getAnchorPoint();
    float across = vertical ? view.width - s.width : view.height - s.height;
    // For an item 80 wide in a column 200 wide, across is 120 and place is 0, 60 or 120.
    float place = gravity_ == Gravity::Start ? 0 : gravity_ == Gravity::Center ? across / 2 : across;
    if (vertical) {
      // Adding the anchor's share of the size puts the item's box in the same place whatever its
      // anchor.
      item->setPosition(place + ap.x * s.width, cursor - s.height + ap.y * s.height);
      cursor -= s.height + margin_;
    } else {
      item->setPosition(cursor + ap.x * s.width, place + ap.y * s.height);
      cursor += s.width + margin_;
    }
  }
  // A column goes back to its top after each layout; a row keeps its offset as far as the new size
  // allows.
  setContentOffset(vertical ? Vec2(0, minContainerOffset().y) : clampOffset(getContentOffset()));
}

}  // namespace engine
