/*
 * Implements three scene nodes: one clips its children to a rectangle, one shifts them by a share
 * of the scroll, and one keeps shapes to draw. The first two do their work in visit, before
 * Node::visit handles the children. The third gathers segments and triangles that stay until
 * clear(), and draw hands them to the draw list each time with the node's opacity applied.
 */
#include "platform/misc_nodes.h"

#include <algorithm>
#include <cmath>

#include <json/value.h>

#include "platform/scroll_view.h"

namespace engine {

// --- ClippingRectangleNode ---

ClippingRectangleNode* ClippingRectangleNode::create(const Rect& region) {
  return createAutoreleased<ClippingRectangleNode>(region);
}

bool ClippingRectangleNode::init(const Rect& region) {
  region_ = region;
  return true;
}

void ClippingRectangleNode::visit(DrawList& list, const AffineTransform& parentWorld) {
  if (!isVisible()) return;
  if (!enabled_) return Node::visit(list, parentWorld);
  // Needed only to place the clip. Node::visit gets the parent's transform, since passing this one
  // would apply the node's own transform twice.
  const AffineTransform world = parentWorld * getNodeToParentTransform();
  list.pushClip(world.applyToRect(region_));
  Node::visit(list, parentWorld);
  list.popClip();
}

// --- ParallaxNode ---

ParallaxNode* ParallaxNode::create() { return createAutoreleased<ParallaxNode>(); }

void ParallaxNode::addChild(Node* child, int z, Vec2 ratio, Vec2 offset) {
  if (!child) return;
  Node::addChild(child, z);
  // Refused (it has a parent already): it is not ours to move.
  if (child->getParent() != this) return;
  entries_.push_back({child, ratio, offset});
  updatePositions();
}

void ParallaxNode::removeAllChildrenWithCleanup(bool cleanup) {
  // Entries hold plain pointers that updatePositions follows, so they go before the children can
  // be released.
  entries_.clear();
  Node::removeAllChildrenWithCleanup(cleanup);
}

void ParallaxNode::removeChild(Node* child, bool cleanup) {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [child](const Entry& e) { return e.child == child; }),
                 entries_.end());
  Node::removeChild(child, cleanup);
}

void ParallaxNode::updatePositions() {
  Vec2 scroll = getPosition();
  for (const Node* n = getParent(); n; n = n->getParent()) {
    // Stops before adding the scroll view's own position, so where the view sits on screen does
    // not count as scroll.
    if (dynamic_cast<const ScrollView*>(n)) break;
    scroll += n->getPosition();
  }
  // Subtracting the scroll cancels the movement inherited from the ancestors. With scroll.x -100,
  // ratio 0.5 and offset 20 the child is set to 20 - 50 + 100 = 70, which shows at -30: the offset
  // plus half the scroll.
  for (const Entry& e : entries_) e.child->setPosition(e.offset + Vec2(scroll.x * e.ratio.x, scroll.y * e.ratio.y) - scroll);
}

void ParallaxNode::visit(DrawList& list, const AffineTransform& parentWorld) {
  updatePositions();
  Node::visit(list, parentWorld);
}

// --- DrawNode ---

DrawNode* DrawNode::create() { return createAutoreleased<DrawNode>(); }

void DrawNode::describe(Json::Value& out) const {
  out["segments"] = static_cast<Json::UInt>(segments_.size());
  out["triangles"] = static_cast<Json::UInt>(triangles_.size() / 3);
}

void DrawNode::drawSegment(Vec2 from, Vec2 to, float radius, const Color4F& color) {
  segments_.push_back({from, to, radius, {}, color.toColor4B()});
}

void DrawNode::drawRect(Vec2 o, Vec2 d, const Color4F& color) {
  drawLine(o, {d.x, o.y}, color);
  drawLine({d.x, o.y}, d, color);
  drawLine(d, {o.x, d.y}, color);
  drawLine({o.x, d.y}, o, color);
}

void DrawNode::drawSolidRect(Vec2 o, Vec2 d, const Color4F& color) {
  drawSolidPoly({o, {d.x, o.y}, d, {o.x, d.y}}, color);
}

void DrawNode::drawSolidPoly(const std::vector<Vec2>& points, const Color4F& color) {
  if (points.size() < 3) return;
  Color4B c = color.toColor4B();
  // A fan around the first point: four points give triangles 0-1-2 and 0-2-3. It fills convex
  // outlines correctly, not concave ones in general.
  for (size_t i = 1; i + 1 < points.size(); ++i) {
    triangles_.push_back({points[0], {}, c});
    triangles_.push_back({points[i], {}, c});
    triangles_.push_back({points[i + 1], {}, c});
  }
}

void DrawNode::drawDot(Vec2 centre, float radius, const Color4F& color) {
  std::vector<Vec2> points;
  constexpr int kSides = 16;
  for (int i = 0; i < kSides; ++i) {
    float a = 2 * kPi * static_cast<float>(i) / kSides;
    points.push_back(centre + Vec2(std::cos(a), std::sin(a)) * radius);
  }
  drawSolidPoly(points, color);
}

void DrawNode::clear() {
  segments_.clear();
  triangles_.clear();
}

void DrawNode::draw(DrawList& list, const AffineTransform& world) {
  const uint8_t opacity = getDisplayedOpacity();
  if (opacity == 0) return;
  for (Segment s : segments_) {
    s.transform = world;
    s.color.a = static_cast<uint8_t>(s.color.a * opacity / 255);
    list.add(s);
  }
  if (triangles_.empty()) return;
  const Vertex* vertices = triangles_.data();
  if (opacity != 255) {
    // The stored vertices keep their full alpha, so repeated draws do not fade them further. The
    // copy is a member so that the pointer given to the list outlives this call.
    tinted_ = triangles_;
    for (Vertex& v : tinted_) v.color.a = static_cast<uint8_t>(v.color.a * opacity / 255);
    vertices = tinted_.data();
  }
  list.add(Triangles{nullptr, vertices, triangles_.size(), world, blend_});
}

}  // namespace engine
