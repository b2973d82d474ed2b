#pragma once
// The SDL2 backend of the render interface: OpenGL through SDL_Renderer (the software
// renderer when GL is unavailable). Every frame is drawn into a target texture of the frame
// size, so the last frame can be captured at any time; the window, when shown, gets a copy.
// Quads, triangles and segments are batched by texture, blend mode and clip into one
// SDL_RenderGeometry call each. Textures are straight-alpha RGBA; a source factor of One
// (the premultiplied convention) is drawn as source alpha, which is the same picture.
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>

#include "platform/media/texture_store.h"
#include "platform/renderer.h"

namespace engine {
class Image;
}

namespace engine::sdl {

struct RendererOptions {
  std::string title = "mzo";
  int width = 1920, height = 1080;  // window (and first frame) size in pixels
  bool offscreen = false;           // no visible window (SDL_VIDEODRIVER=offscreen when unset)
  bool resizable = true;
  bool vsync = false;
  bool software = false;  // the software renderer instead of OpenGL
};

class SdlRenderer : public Renderer, public media::TextureUploader {
 public:
  struct Stats {
    size_t batches = 0, vertices = 0, skipped = 0;
  };

  // Null (one log line) when SDL video, the window or the renderer cannot start.
  static std::unique_ptr<SdlRenderer> create(const RendererOptions& options);
  ~SdlRenderer() override;
  SdlRenderer(const SdlRenderer&) = delete;
  SdlRenderer& operator=(const SdlRenderer&) = delete;

  void beginFrame(const FrameInfo& frame) override;
  void drawTexturedQuad(const TexturedQuad& quad) override;
  void drawColorQuad(const ColorQuad& quad) override;
  void drawSegment(const Segment& segment) override;
  void drawTriangles(const Triangles& triangles) override;
  void pushClip(const Rect& worldRect) override;
  void popClip() override;
  void endFrame() override;
  bool capture(const std::string& path) override;
  void finish() override;

  void* upload(const Pixels& rgba) override;
  void destroy(void* gpuTexture) override;

  // The last finished frame's pixels (RGBA, y down).
  bool readPixels(Image& out);
  // The window's drawable size in pixels.
  void drawableSize(int& w, int& h) const;
  SDL_Window* window() const { return window_; }
  SDL_Renderer* sdlRenderer() const { return renderer_; }
  SDL_Texture* frameTarget() const { return target_; }
  // The GPU texture of a runtime texture (uploaded on first use); null when it has no picture.
  SDL_Texture* textureFor(const Texture2D* texture);
  const std::string& driverName() const { return driver_; }
  bool isOpenGL() const { return driver_.rfind("opengl", 0) == 0; }
  const Stats& lastFrameStats() const { return last_; }
  // Copy each finished frame to the window (on for a visible window).
  void setPresent(bool on) { present_ = on; }

 private:
  SdlRenderer() = default;
  bool start(const RendererOptions& options);
  void flush();
  void batch(SDL_Texture* texture, SDL_BlendMode blend);
  SDL_BlendMode blendMode(const BlendFunc& blend);
  AffineTransform toScreen(const AffineTransform& world) const;
  void applyClip();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* target_ = nullptr;
  int targetW_ = 0, targetH_ = 0;
  std::string driver_;
  bool present_ = true;

  // Per frame.
  AffineTransform screen_;  // design space → target pixels
  std::vector<SDL_Rect> clips_;
  bool clipEmpty_ = false;
  std::vector<SDL_Vertex> vertices_;
  std::vector<int> indices_;
  SDL_Texture* batchTexture_ = nullptr;
  SDL_BlendMode batchBlend_ = SDL_BLENDMODE_BLEND;
  bool inFrame_ = false;
  uint64_t frames_ = 0;
  Stats current_, last_;
  std::vector<std::pair<BlendFunc, SDL_BlendMode>> blendCache_;
};

}  // namespace engine::sdl
