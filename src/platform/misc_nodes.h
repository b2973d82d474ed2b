#pragma once
// Small node kinds: a clipping rectangle, a parallax container and a draw node.
#include <vector>

#include "platform/node.h"
#include "platform/renderer.h"

namespace engine {

// Children are drawn only inside the clipping region (in this node's space).
class ClippingRectangleNode : public Node {
 public:
  static ClippingRectangleNode* create(const Rect& region);
  static ClippingRectangleNode* create() { return create({}); }
  bool init(const Rect& region);
  const char* getKind() const override { return "ClippingRectangleNode"; }
  void setClippingRegion(const Rect& region) { region_ = region; }
  const Rect& getClippingRegion() const { return region_; }
  void setClippingEnabled(bool on) { enabled_ = on; }
  bool isClippingEnabled() const { return enabled_; }
  void visit(DrawList& list, const AffineTransform& parentWorld) override;

 private:
  Rect region_;
  bool enabled_ = true;
};

// Each child moves `ratio` times as far as the container's scroll: ratio 1 moves with it,
// 0 stays still on screen. The scroll is the container's own position plus those of its
// ancestors up to the nearest scroll view (whose content moves when scrolled).
class ParallaxNode : public Node {
 public:
  static ParallaxNode* create();
  const char* getKind() const override { return "ParallaxNode"; }
  void addChild(Node* child, int z, Vec2 ratio, Vec2 offset);
  using Node::addChild;
  void removeChild(Node* child, bool cleanup = true) override;
  void removeAllChildrenWithCleanup(bool cleanup) override;
  void visit(DrawList& list, const AffineTransform& parentWorld) override;
  // Places the children for the current scroll (drawing does it too).
  void updatePositions();

 private:
  struct Entry {
    Node* child;
    Vec2 ratio, offset;
  };
  std::vector<Entry> entries_;
};

// Immediate shapes kept until clear(): segments and filled polygons, in this node's space.
class DrawNode : public Node {
 public:
  static DrawNode* create();
  const char* getKind() const override { return "DrawNode"; }
  void describe(Json::Value& out) const override;
  void drawSegment(Vec2 from, Vec2 to, float radius, const Color4F& color);
  void drawLine(Vec2 from, Vec2 to, const Color4F& color) { drawSegment(from, to, 0.5f, color); }
  void drawRect(Vec2 origin, Vec2 destination, const Color4F& color);
  void drawSolidRect(Vec2 origin, Vec2 destination, const Color4F& color);
  void drawSolidPoly(const std::vector<Vec2>& points, const Color4F& color);
  void drawDot(Vec2 centre, float radius, const Color4F& color);
  void clear();
  size_t segmentCount() const { return segments_.size(); }
  size_t triangleCount() const { return triangles_.size() / 3; }
  void setBlendFunc(const BlendFunc& blend) { blend_ = blend; }
  void draw(DrawList& list, const AffineTransform& world) override;

 private:
  std::vector<Segment> segments_;
  std::vector<Vertex> triangles_;
  std::vector<Vertex> tinted_;
  BlendFunc blend_ = BlendFunc::alphaNonPremultiplied();
};

}  // namespace engine
