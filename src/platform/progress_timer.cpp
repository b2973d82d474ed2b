/*
 * Shows part of a sprite by cutting a polygon out of the unit square and turning it into textured
 * triangles. The setters that shape the polygon store values and raise dirty_; the next draw()
 * then has rebuild() fetch the outline from getShownPolygon() and map it to node space and texture
 * coordinates. Colour is tracked apart in vertexColor_, so a fade recolours the vertices without
 * computing the outline again.
 */
#include "platform/progress_timer.h"

#include <algorithm>
#include <cmath>

#include <json/value.h>

#include "platform/log.h"
#include "platform/sprite.h"

namespace engine {

namespace {
// Clockwise angle from twelve o'clock of the direction (x, y), in [0, 2π).
float clockAngle(Vec2 d) {
  // With x passed first, zero lies at +y and angles grow towards +x: (1, 0) gives π/2, while (-1,
  // 0) gives -π/2 and wraps to 3π/2.
  float a = std::atan2(d.x, d.y);
  return a < 0 ? a + 2 * kPi : a;
}

// Where a ray from m at clock angle a leaves the unit square.
Vec2 rayExit(Vec2 m, float a) {
  Vec2 d(std::sin(a), std::cos(a));
  // The nearest side the ray faces wins; components near zero are skipped to avoid dividing by
  // them. From (0.5, 0.5) at π/2, t is 0.5 and the exit is (1, 0.5).
  float t = 1e9f;
  if (d.x > 1e-6f) t = std::min(t, (1 - m.x) / d.x);
  if (d.x < -1e-6f) t = std::min(t, -m.x / d.x);
  if (d.y > 1e-6f) t = std::min(t, (1 - m.y) / d.y);
  if (d.y < -1e-6f) t = std::min(t, -m.y / d.y);
  return m + d * t;
}
}  // namespace

ProgressTimer* ProgressTimer::create(Sprite* sprite) { return createAutoreleased<ProgressTimer>(sprite); }

bool ProgressTimer::init(Sprite* sprite) {
  if (!sprite) {
    log("ProgressTimer: needs a sprite");
    return false;
  }
  sprite_ = sprite;
  // The destructor gives this reference back; after a failed init() it finds sprite_ null and
  // releases nothing.
  sprite_->retain();
  setAnchorPoint({0.5f, 0.5f});
  setContentSize(sprite->getContentSize());
  return true;
}

ProgressTimer::~ProgressTimer() {
  if (sprite_) sprite_->release();
}

void ProgressTimer::describe(Json::Value& out) const {
  out["percentage"] = percentage_;
  out["progressType"] = type_ == Type::Radial ? "radial" : "bar";
  if (sprite_ && !sprite_->getPictureName().empty()) out["picture"] = sprite_->getPictureName();
}

void ProgressTimer::setType(Type type) {
  type_ = type;
  dirty_ = true;
}

void ProgressTimer::setPercentage(float percent) {
  percent = std::clamp(percent, 0.0f, 100.0f);
  if (percent == percentage_) return;
  percentage_ = percent;
  dirty_ = true;
}

void ProgressTimer::setMidpoint(Vec2 midpoint) {
  // rayExit() relies on the midpoint lying inside the unit square, or its distances could turn
  // negative.
  midpoint_ = {std::clamp(midpoint.x, 0.0f, 1.0f), std::clamp(midpoint.y, 0.0f, 1.0f)};
  dirty_ = true;
}

void ProgressTimer::setBarChangeRate(Vec2 rate) {
  changeRate_ = {std::clamp(rate.x, 0.0f, 1.0f), std::clamp(rate.y, 0.0f, 1.0f)};
  dirty_ = true;
}

void ProgressTimer::setReverseDirection(bool on) {
  reverse_ = on;
  dirty_ = true;
}

Rect ProgressTimer::getBarRect() const {
  // At 25% with rate (1, 0) and midpoint (0.5, 0.5), fx is 0.25 and x0 is 0.375, so the bar spans
  // 0.375 to 0.625 at full height.
  float a = percentage_ / 100.0f;
  float fx = 1 - changeRate_.x * (1 - a), fy = 1 - changeRate_.y * (1 - a);
  float x0 = midpoint_.x * (1 - fx), y0 = midpoint_.y * (1 - fy);
  return {x0, y0, fx, fy};
}

std::vector<Vec2> ProgressTimer::getShownPolygon() const {
  std::vector<Vec2> poly;
  if (type_ == Type::Bar) {
    Rect r = getBarRect();
    poly = {r.origin, {r.getMaxX(), r.getMinY()}, {r.getMaxX(), r.getMaxY()}, {r.getMinX(), r.getMaxY()}};
    return poly;
  }
  // A forward 25% around the centre sweeps π/2 and yields (0.5, 0.5), (0.5, 1), (1, 1), (1, 0.5).
  float sweep = percentage_ / 100.0f * 2 * kPi;
  if (sweep <= 0) return poly;
  const Vec2 m = midpoint_;
  const Vec2 corners[4] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};
  // Reverse sweeps run anticlockwise: mirror the angles, walk the same way.
  auto angleOf = [&](Vec2 p) {
    float a = clockAngle(p - m);
    return reverse_ ? (a == 0 ? 0 : 2 * kPi - a) : a;
  };
  auto exitAt = [&](float a) { return rayExit(m, reverse_ ? 2 * kPi - a : a); };
  poly.push_back(m);
  poly.push_back(exitAt(0));
  std::vector<std::pair<float, Vec2>> passed;
  for (Vec2 c : corners) {
    float a = angleOf(c);
    // Corners exactly at either end are left out because the exit points already cover them.
    if (a > 0 && a < sweep) passed.emplace_back(a, c);
  }
  // The corners are listed clockwise, so a reverse sweep needs the sort: at 50% it must meet (0,
  // 1) before (0, 0).
  std::sort(passed.begin(), passed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  for (auto& [a, c] : passed) poly.push_back(c);
  poly.push_back(sweep >= 2 * kPi - 1e-6f ? exitAt(0) : exitAt(sweep));
  return poly;
}

void ProgressTimer::rebuild() {
  dirty_ = false;
  vertices_.clear();
  if (!sprite_) return;
  std::vector<Vec2> poly = getShownPolygon();
  // A radial timer at 0% has an empty outline, which leaves no vertices and makes draw() add
  // nothing.
  if (poly.size() < 3) return;
  const Size& size = getContentSize();
  Texture2D* tex = sprite_->getTexture();
  Rect tr = sprite_->getTextureRect();
  Size ts = tex ? tex->getPixelSize() : Size(1, 1);
  const Color3B& c = getDisplayedColor();
  Color4B color{c.r, c.g, c.b, getDisplayedOpacity()};
  vertexColor_ = color;
  auto vertex = [&](Vec2 p) {
    // The texture rectangle has y running down while p has y up, hence 1 - p.y.
    Vec2 uv(ts.width > 0 ? (tr.origin.x + p.x * tr.size.width) / ts.width : 0,
            ts.height > 0 ? (tr.origin.y + (1 - p.y) * tr.size.height) / ts.height : 0);
    return Vertex{{p.x * size.width, p.y * size.height}, uv, color};
  };
  // A fan from the first point covers both the bar's quad and the radial sweep.
  for (size_t i = 1; i + 1 < poly.size(); ++i) {
    vertices_.push_back(vertex(poly[0]));
    vertices_.push_back(vertex(poly[i]));
    vertices_.push_back(vertex(poly[i + 1]));
  }
}

void ProgressTimer::draw(DrawList& list, const AffineTransform& world) {
  if (dirty_) rebuild();
  if (vertices_.empty() || !sprite_ || !sprite_->getTexture()) return;
  // Fades and tints (its own or cascaded) change the colour without reshaping the sweep.
  const Color3B& c = getDisplayedColor();
  const Color4B color{c.r, c.g, c.b, getDisplayedOpacity()};
  if (!(color == vertexColor_)) {
    for (Vertex& v : vertices_) v.color = color;
    vertexColor_ = color;
  }
  // The command points into vertices_ rather than copying it, so the vector must stay unchanged
  // until the list is submitted.
  list.add(Triangles{sprite_->getTexture(), vertices_.data(), vertices_.size(), world, sprite_->getBlendFunc()});
}

}  // namespace engine
