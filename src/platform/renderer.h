#pragma once
// The render interface a backend implements (headless: nothing drawn; SDL2: the window or
// an offscreen target), and the draw list the scene graph fills each frame. Coordinates are
// in design space (y up); each command carries the node-to-world transform of its node.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/geometry.h"

namespace engine {

class Texture2D;

struct Vertex {
  Vec2 position;  // in node space
  Vec2 texCoord;  // normalised 0…1 in the texture (ignored without a texture)
  Color4B color;
};

struct FrameInfo {
  Size designSize;
  Size frameSize;
  Rect viewport;  // where the design area lands in the frame, in frame pixels
  float scale = 1;
  Color4B clearColor{0, 0, 0, 255};
};

struct TexturedQuad {
  const Texture2D* texture = nullptr;
  Rect textureRect;     // in texture pixels, y down from the texture's top-left
  bool rotated = false; // the sheet stores the picture turned 90° clockwise
  bool flipX = false, flipY = false;
  Rect quad;            // where the picture lands, in node space
  AffineTransform transform;
  Color4B color;
  BlendFunc blend;
};

struct ColorQuad {
  Rect quad;
  AffineTransform transform;
  Color4B color;
  BlendFunc blend = BlendFunc::alphaNonPremultiplied();
};

struct Segment {
  Vec2 from, to;
  float radius = 0.5f;
  AffineTransform transform;
  Color4B color;
};

struct Triangles {
  const Texture2D* texture = nullptr;
  const Vertex* vertices = nullptr;  // 3 per triangle; owned by the node, valid for the frame
  size_t count = 0;
  AffineTransform transform;
  BlendFunc blend;
};

class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual void beginFrame(const FrameInfo& frame) = 0;
  virtual void drawTexturedQuad(const TexturedQuad& quad) = 0;
  virtual void drawColorQuad(const ColorQuad& quad) = 0;
  virtual void drawSegment(const Segment& segment) = 0;
  virtual void drawTriangles(const Triangles& triangles) = 0;
  // Clip rectangles are in design (world) space and nest: each push intersects the current.
  virtual void pushClip(const Rect& worldRect) = 0;
  virtual void popClip() = 0;
  virtual void endFrame() = 0;
  // Writes the last finished frame to a PNG file; false when the backend cannot.
  virtual bool capture(const std::string& path) = 0;
  // Waits until the frames handed over so far are drawn (a GPU or a CPU rasteriser may still
  // be busy after endFrame); what frame timing needs. Backends that draw at once do nothing.
  virtual void finish() {}
};

// One frame's drawing, gathered in tree order and handed to the renderer sorted by global
// z-order (stable, so equal global z keeps tree order). Reused from frame to frame.
class DrawList {
 public:
  enum class Kind : uint8_t { TexturedQuad, ColorQuad, Segment, Triangles, PushClip, PopClip };
  struct Command {
    Kind kind;
    float globalZ;
    uint32_t index;  // into the per-kind store
  };

  void clear();
  void setGlobalZ(float z) { globalZ_ = z; if (z != 0) anyGlobalZ_ = true; }
  float globalZ() const { return globalZ_; }
  void add(const TexturedQuad& q) { push(Kind::TexturedQuad, quads_, q); }
  void add(const ColorQuad& q) { push(Kind::ColorQuad, colorQuads_, q); }
  void add(const Segment& s) { push(Kind::Segment, segments_, s); }
  void add(const Triangles& t) { push(Kind::Triangles, triangles_, t); }
  void pushClip(const Rect& worldRect) { push(Kind::PushClip, clips_, worldRect); }
  void popClip() { commands_.push_back({Kind::PopClip, globalZ_, 0}); }
  size_t size() const { return commands_.size(); }
  const std::vector<Command>& commands() const { return commands_; }
  void submit(Renderer& renderer);

 private:
  template <class T>
  void push(Kind kind, std::vector<T>& store, const T& value) {
    commands_.push_back({kind, globalZ_, static_cast<uint32_t>(store.size())});
    store.push_back(value);
  }
  std::vector<Command> commands_;
  std::vector<TexturedQuad> quads_;
  std::vector<ColorQuad> colorQuads_;
  std::vector<Segment> segments_;
  std::vector<Triangles> triangles_;
  std::vector<Rect> clips_;
  float globalZ_ = 0;
  bool anyGlobalZ_ = false;
};

}  // namespace engine
