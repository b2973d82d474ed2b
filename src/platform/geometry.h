/*
 * Supplies the small value types that positions, colours and transforms are passed around in. They
 * own nothing and share no state, so they can be copied freely. Points go through an affine
 * transform one at a time, and rectangles go through it corner by corner. Transforms combine right
 * to left, and the inverse takes a point back to the space it came from.
 */
#pragma once
// Plain value types of the scene graph: points, sizes, rectangles, colours, blend modes and
// 2-D affine transforms. Angles are in degrees; rotation is clockwise, y points up.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine {

struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2() = default;
  constexpr Vec2(float px, float py) : x(px), y(py) {}
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
  Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
  // Exact comparison of both floats, with no tolerance: results of different calculations may
  // differ in the last bit and compare unequal.
  constexpr bool operator==(const Vec2&) const = default;
  float length() const { return std::sqrt(x * x + y * y); }
  float distance(Vec2 o) const { return (*this - o).length(); }
};

struct Size {
  float width = 0, height = 0;
  constexpr Size() = default;
  constexpr Size(float w, float h) : width(w), height(h) {}
  constexpr Size operator*(float s) const { return {width * s, height * s}; }
  constexpr Size operator+(Size o) const { return {width + o.width, height + o.height}; }
  constexpr bool operator==(const Size&) const = default;
};

struct Rect {
  Vec2 origin;
  Size size;
  constexpr Rect() = default;
  constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
  constexpr Rect(Vec2 o, Size s) : origin(o), size(s) {}
  constexpr float getMinX() const { return origin.x; }
  constexpr float getMaxX() const { return origin.x + size.width; }
  constexpr float getMidX() const { return origin.x + size.width / 2; }
  constexpr float getMinY() const { return origin.y; }
  constexpr float getMaxY() const { return origin.y + size.height; }
  constexpr float getMidY() const { return origin.y + size.height / 2; }
  // Edges count as inside, so a tap on the border of a button still hits it.
  constexpr bool containsPoint(Vec2 p) const {
    return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
  }
  // Touching edges count as an intersection, in line with containsPoint: x ranges 0 to 10 and 10
  // to 20 meet at 10.
  constexpr bool intersectsRect(const Rect& r) const {
    return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() || getMaxY() < r.getMinY() ||
             r.getMaxY() < getMinY());
  }
  // An empty rectangle is not skipped; its origin still counts. Joining {0, 0, 0, 0} with {10, 10,
  // 5, 5} gives {0, 0, 15, 15}, so do not start a running union from a default Rect unless the
  // origin belongs in it.
  Rect unionWith(const Rect& r) const {
    float x0 = std::min(getMinX(), r.getMinX()), y0 = std::min(getMinY(), r.getMinY());
    float x1 = std::max(getMaxX(), r.getMaxX()), y1 = std::max(getMaxY(), r.getMaxY());
    return {x0, y0, x1 - x0, y1 - y0};
  }
  constexpr bool operator==(const Rect&) const = default;
};

struct Color3B {
  uint8_t r = 255, g = 255, b = 255;
  constexpr bool operator==(const Color3B&) const = default;
  static constexpr Color3B white() { return {255, 255, 255}; }
  static constexpr Color3B black() { return {0, 0, 0}; }
};

struct Color4B {
  uint8_t r = 255, g = 255, b = 255, a = 255;
  constexpr bool operator==(const Color4B&) const = default;
};

struct Color4F {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr bool operator==(const Color4F&) const = default;
  Color4B toColor4B() const {
    // The cast truncates, so adding 0.5 rounds to nearest: 0.5 becomes 127.5, then 128. The clamp
    // comes first because a value above 1 would not fit a byte; 1.0 gives 255.5 and so 255.
    auto c = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return {c(r), c(g), c(b), c(a)};
  }
};

// Source and destination factors as the renderer understands them.
enum class BlendFactor : uint8_t { Zero, One, SrcAlpha, OneMinusSrcAlpha, DstColor, OneMinusDstColor };
// The defaults equal alphaPremultiplied, where the colour already carries its alpha and the source
// factor is therefore One.
struct BlendFunc {
  BlendFactor src = BlendFactor::One;
  BlendFactor dst = BlendFactor::OneMinusSrcAlpha;
  constexpr bool operator==(const BlendFunc&) const = default;
  static constexpr BlendFunc alphaPremultiplied() { return {BlendFactor::One, BlendFactor::OneMinusSrcAlpha}; }
  static constexpr BlendFunc alphaNonPremultiplied() { return {BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha}; }
  static constexpr BlendFunc additive() { return {BlendFactor::One, BlendFactor::One}; }
  static constexpr BlendFunc disable() { return {BlendFactor::One, BlendFactor::Zero}; }
};

// x' = a·x + c·y + tx, y' = b·x + d·y + ty
struct AffineTransform {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  static constexpr AffineTransform identity() { return {}; }
  constexpr Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // this ∘ o: apply o first, then this.
  constexpr AffineTransform operator*(const AffineTransform& o) const {
    // The first four values multiply the linear parts; the last two are o's translation sent
    // through this transform. Order matters: a move by 10 times a scale by 2 sends x = 1 to 12,
    // while the scale times the move sends it to 22.
    return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d,
            a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
  }
  constexpr float determinant() const { return a * d - b * c; }
  // A degenerate transform (a node turned edge-on or scaled to 0) inverts to one that sends
  // every point far away, so nothing under it is ever hit.
  AffineTransform inverse() const {
    float det = determinant();
    if (std::fabs(det) < 1e-12f) return {0, 0, 0, 0, 1e30f, 1e30f};
    float inv = 1.0f / det;
    // The translation is the original one negated and sent through the inverted linear part. With
    // scale 2 and tx 10 the determinant is 4, a becomes 0.5 and tx becomes -5, so 12 goes back to
    // 1.
    return {d * inv, -b * inv, -c * inv, a * inv, (c * ty - d * tx) * inv, (b * tx - a * ty) * inv};
  }
  // Gives the upright box around the four transformed corners, so it can be larger than the shape
  // itself: a 10 by 10 square turned 45 degrees yields about 14.1 by 14.1. Taking minimum and
  // maximum also keeps the size positive when a scale is negative.
  Rect applyToRect(const Rect& r) const {
    Vec2 p[4] = {apply(r.origin), apply({r.getMaxX(), r.getMinY()}), apply({r.getMinX(), r.getMaxY()}),
                 apply({r.getMaxX(), r.getMaxY()})};
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (auto& q : p) {
      x0 = std::min(x0, q.x); x1 = std::max(x1, q.x);
      y0 = std::min(y0, q.y); y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
  }
};

constexpr float kPi = 3.14159265358979323846f;
inline float degreesToRadians(float deg) { return deg * kPi / 180.0f; }

}  // namespace engine
