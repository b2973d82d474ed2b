#pragma once
// The headless backend: draws nothing, counts what it was asked to draw (tests and the
// automation shell read the counts), and cannot capture.
#include <cstddef>

#include "platform/renderer.h"

namespace engine {

class HeadlessRenderer : public Renderer {
 public:
  struct Stats {
    size_t frames = 0;
    size_t texturedQuads = 0, colorQuads = 0, segments = 0, triangles = 0;
    size_t maxClipDepth = 0;
  };

  void beginFrame(const FrameInfo& frame) override;
  void drawTexturedQuad(const TexturedQuad&) override { ++current_.texturedQuads; }
  void drawColorQuad(const ColorQuad&) override { ++current_.colorQuads; }
  void drawSegment(const Segment&) override { ++current_.segments; }
  void drawTriangles(const Triangles& t) override { current_.triangles += t.count / 3; }
  void pushClip(const Rect&) override;
  void popClip() override;
  void endFrame() override;
  bool capture(const std::string& path) override;

  // Counts of the last finished frame (frames counts every frame so far).
  const Stats& lastFrame() const { return last_; }
  const FrameInfo& lastFrameInfo() const { return info_; }

 private:
  Stats current_, last_;
  FrameInfo info_;
  size_t clipDepth_ = 0;
  size_t frames_ = 0;
};

}  // namespace engine
