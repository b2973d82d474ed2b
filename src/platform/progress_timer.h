#pragma once
// A sprite shown in part: radial (a clockwise sweep from twelve o'clock around the midpoint)
// or bar (growing from the midpoint along the axes whose change rate is 1).
#include <vector>

#include "platform/node.h"
#include "platform/renderer.h"

namespace engine {

class Sprite;

class ProgressTimer : public Node {
 public:
  enum class Type { Radial, Bar };
  static ProgressTimer* create(Sprite* sprite);
  bool init(Sprite* sprite);
  ~ProgressTimer() override;
  const char* getKind() const override { return "ProgressTimer"; }
  void describe(Json::Value& out) const override;

  void setType(Type type);
  Type getType() const { return type_; }
  // 0…100, clamped.
  void setPercentage(float percent);
  float getPercentage() const { return percentage_; }
  // Normalised point in the sprite the bar grows from (or the radial sweep turns about).
  void setMidpoint(Vec2 midpoint);
  Vec2 getMidpoint() const { return midpoint_; }
  // Per axis, 1 grows with the percentage and 0 stays full: (1, 0) a horizontal bar.
  void setBarChangeRate(Vec2 rate);
  Vec2 getBarChangeRate() const { return changeRate_; }
  void setReverseDirection(bool on);
  bool isReverseDirection() const { return reverse_; }
  Sprite* getSprite() const { return sprite_; }

  // The shown part of a bar, normalised to the sprite (0…1 on both axes).
  Rect getBarRect() const;
  // The shown polygon (a fan around the midpoint for radial), normalised to the sprite.
  std::vector<Vec2> getShownPolygon() const;

  void draw(DrawList& list, const AffineTransform& world) override;

 private:
  void rebuild();
  Sprite* sprite_ = nullptr;  // retained, not a child
  Type type_ = Type::Radial;
  float percentage_ = 0;
  Vec2 midpoint_{0.5f, 0.5f};
  Vec2 changeRate_{1, 1};
  bool reverse_ = false;
  bool dirty_ = true;
  std::vector<Vertex> vertices_;
  Color4B vertexColor_;  // the displayed colour the vertices carry
};

}  // namespace engine
