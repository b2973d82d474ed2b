/*
 * Draws each frame into a target texture through SDL's 2D renderer, then copies that texture to
 * the window or, offscreen, waits for the drawing to complete. beginFrame sets the target, the
 * design-to-pixel transform and the bottom clip; the draw calls turn shapes into screen-space
 * vertices. Neighbouring shapes with the same texture and blend mode share one batch, which flush
 * sends when either changes, when the clip changes or when the frame ends. Draw and clip calls
 * outside beginFrame and endFrame are ignored. GPU textures come from the shared TextureStore,
 * which must release them before the renderer goes.
 */
#include "platform/backends/sdl/sdl_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/log.h"
#include "platform/media/image.h"
#include "platform/media/sdl_pixels.h"
#include "platform/texture.h"

namespace engine::sdl {

namespace {

// Only One depends on the side: One with OneMinusSrcAlpha becomes source alpha with one minus
// source alpha, which blendMode then recognises as plain SDL blending.
SDL_BlendFactor factor(BlendFactor f, bool source) {
  switch (f) {
    case BlendFactor::Zero: return SDL_BLENDFACTOR_ZERO;
    // Straight-alpha pixels: "one" on premultiplied data is "source alpha" on ours.
    case BlendFactor::One: return source ? SDL_BLENDFACTOR_SRC_ALPHA : SDL_BLENDFACTOR_ONE;
    case BlendFactor::SrcAlpha: return SDL_BLENDFACTOR_SRC_ALPHA;
    case BlendFactor::OneMinusSrcAlpha: return SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::DstColor: return SDL_BLENDFACTOR_DST_COLOR;
    case BlendFactor::OneMinusDstColor: return SDL_BLENDFACTOR_ONE_MINUS_DST_COLOR;
  }
  return SDL_BLENDFACTOR_ONE;
}

inline SDL_Color sdlColor(const Color4B& c) { return SDL_Color{c.r, c.g, c.b, c.a}; }

// Disjoint rectangles give a zero size, not a negative one: spans 0..10 and 20..30 give x0 = 20,
// x1 = 10 and width 0.
SDL_Rect intersect(const SDL_Rect& a, const SDL_Rect& b) {
  int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  return SDL_Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

}  // namespace

std::unique_ptr<SdlRenderer> SdlRenderer::create(const RendererOptions& options) {
  std::unique_ptr<SdlRenderer> r(new SdlRenderer());
  // On failure the unique_ptr runs the destructor, which frees whatever window start had already
  // opened.
  if (!r->start(options)) return nullptr;
  return r;
}

bool SdlRenderer::start(const RendererOptions& options) {
  // SDL picks its video driver at initialisation, so this must come first; the final 0 keeps a
  // driver already named in the environment.
  if (options.offscreen && !SDL_WasInit(SDL_INIT_VIDEO)) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    log("SDL: video does not start (%s)", SDL_GetError());
    return false;
  }
  // Video and the GL library stay loaded for the process: renderers come and go (tests,
  // --render), and unloading Mesa's driver leaves its allocations unreachable.
  static bool pinned = false;
  if (!pinned) {
    pinned = true;
    if (!options.software && SDL_GL_LoadLibrary(nullptr) != 0) log("SDL: no OpenGL library (%s)", SDL_GetError());
  } else {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);  // balances the init above; the first one stays
  }
  // SDL reads these attributes when it creates an OpenGL window, so they have to be set before
  // SDL_CreateWindow.
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | (options.software ? 0 : SDL_WINDOW_OPENGL);
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (options.offscreen) flags |= SDL_WINDOW_HIDDEN;
  int w = std::max(1, options.width), h = std::max(1, options.height);
  window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!window_ && !options.software) {
    log("SDL: no OpenGL window (%s); trying without OpenGL", SDL_GetError());
    // Clearing the flag also steers the code below past the OpenGL renderer, straight to the
    // software one.
    flags &= ~static_cast<Uint32>(SDL_WINDOW_OPENGL);
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  }
  if (!window_) {
    log("SDL: the window does not open (%s)", SDL_GetError());
    return false;
  }
  // Naming a driver turns SDL's command batching off; we issue no GL calls of our own, so it
  // stays on (and plain SDL calls on this renderer, as in the benchmark, batch as well).
  SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
  Uint32 rflags = SDL_RENDERER_TARGETTEXTURE | (options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
  if (!options.software && (flags & SDL_WINDOW_OPENGL)) {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    renderer_ = SDL_CreateRenderer(window_, -1, rflags | SDL_RENDERER_ACCELERATED);
    if (!renderer_) log("SDL: no OpenGL renderer (%s); using the software renderer", SDL_GetError());
  }
  // Reached when software was requested, when only a plain window opened, or when the OpenGL
  // renderer failed.
  if (!renderer_) {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
  }
  if (!renderer_) {
    log("SDL: no renderer (%s)", SDL_GetError());
    return false;
  }
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer_, &info) == 0) driver_ = info.name;
  present_ = !options.offscreen;
  media::TextureStore::shared().setDrawing(true);
  return true;
}

SdlRenderer::~SdlRenderer() {
  // Order matters: SDL_DestroyRenderer frees the textures made with it, so the store has to give
  // up its handles while they are still valid. The window goes last because the renderer draws
  // into it.
  media::TextureStore::shared().releaseGpuTextures(*this);
  media::TextureStore::shared().setDrawing(false);
  if (target_) SDL_DestroyTexture(target_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
}

void SdlRenderer::drawableSize(int& w, int& h) const {
  // The renderer reports pixels, which on a high-density display can exceed the window size used
  // as fallback. With neither available the answer is 0 × 0.
  w = h = 0;
  if (renderer_ && SDL_GetRendererOutputSize(renderer_, &w, &h) == 0) return;
  if (window_) SDL_GetWindowSize(window_, &w, &h);
}

void* SdlRenderer::upload(const Pixels& rgba) {
  SDL_Surface* surface = media::detail::surfaceOver(rgba);
  SDL_Texture* t = surface ? SDL_CreateTextureFromSurface(renderer_, surface) : nullptr;
  // SDL copies the pixels into the texture, so the surface is needed only until here. The returned
  // handle is owned by the caller and goes back through destroy.
  if (surface) SDL_FreeSurface(surface);
  if (!t) {
    log("SDL: a %dx%d texture cannot be made (%s)", rgba.width, rgba.height, SDL_GetError());
    return nullptr;
  }
  SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  return t;
}

void SdlRenderer::destroy(void* gpuTexture) {
  if (gpuTexture) SDL_DestroyTexture(static_cast<SDL_Texture*>(gpuTexture));
}

SDL_Texture* SdlRenderer::textureFor(const Texture2D* texture) {
  if (!texture) return nullptr;
  return static_cast<SDL_Texture*>(media::TextureStore::shared().gpuTextureFor(const_cast<Texture2D*>(texture), *this));
}

// Returns the SDL mode for a blend pair, remembering each pair so that it is worked out once per
// renderer.
SDL_BlendMode SdlRenderer::blendMode(const BlendFunc& blend) {
  for (auto& [b, mode] : blendCache_)
    if (b == blend) return mode;
  SDL_BlendMode mode;
  SDL_BlendFactor src = factor(blend.src, true), dst = factor(blend.dst, false);
  // Disabled blending is tested on the original pair, before the mapped factors, because factor
  // turns a source One into source alpha. Other pairs that SDL has no preset for are composed,
  // with alpha accumulating as source + destination × (1 − source alpha).
  if (blend == BlendFunc::disable()) mode = SDL_BLENDMODE_NONE;
  else if (src == SDL_BLENDFACTOR_SRC_ALPHA && dst == SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA) mode = SDL_BLENDMODE_BLEND;
  else if (src == SDL_BLENDFACTOR_SRC_ALPHA && dst == SDL_BLENDFACTOR_ONE) mode = SDL_BLENDMODE_ADD;
  else
    mode = SDL_ComposeCustomBlendMode(src, dst, SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ONE,
                                      SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
  blendCache_.push_back({blend, mode});
  return mode;
}

// The shape's own transform applies first, then the design-to-target mapping.
AffineTransform SdlRenderer::toScreen(const AffineTransform& t) const { return screen_ * t; }

void SdlRenderer::beginFrame(const FrameInfo& frame) {
  int fw = std::max(1, static_cast<int>(std::lround(frame.frameSize.width)));
  int fh = std::max(1, static_cast<int>(std::lround(frame.frameSize.height)));
  // The target is kept from frame to frame and remade only when the rounded frame size changes;
  // sizes below 1 are raised to 1.
  if (!target_ || fw != targetW_ || fh != targetH_) {
    if (target_) SDL_DestroyTexture(target_);
    target_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET, fw, fh);
    if (!target_) log("SDL: no %dx%d frame target (%s)", fw, fh, SDL_GetError());
    targetW_ = fw;
    targetH_ = fh;
  }
  SDL_SetRenderTarget(renderer_, target_);
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  const Rect& v = frame.viewport;
  // An empty design size falls back to a scale of 1, avoiding a division by zero.
  float kx = frame.designSize.width > 0 ? v.size.width / frame.designSize.width : 1;
  float ky = frame.designSize.height > 0 ? v.size.height / frame.designSize.height : 1;
  // Design space is y up from the viewport's bottom-left; the target is y down.
  screen_ = {kx, 0, 0, -ky, v.origin.x, static_cast<float>(fh) - v.origin.y};
  // The same flip for the whole viewport: a 960 × 540 viewport at (0, 90) in a 960 × 720 frame
  // starts at y = 720 − 90 − 540 = 90. With a 1080-high design, screen_ maps design y 0 to 630 and
  // y 1080 to 90, the same edges.
  SDL_Rect viewport{static_cast<int>(std::lround(v.origin.x)),
                    static_cast<int>(std::lround(fh - v.origin.y - v.size.height)),
                    static_cast<int>(std::lround(v.size.width)), static_cast<int>(std::lround(v.size.height))};
  viewport = intersect(viewport, SDL_Rect{0, 0, fw, fh});
  // Black bars, then the clear colour inside the viewport: one fill when there are no bars.
  const bool bars = viewport.x > 0 || viewport.y > 0 || viewport.w < fw || viewport.h < fh;
  if (bars) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
  }
  SDL_SetRenderDrawColor(renderer_, frame.clearColor.r, frame.clearColor.g, frame.clearColor.b, 255);
  // SDL_RenderClear ignores clips and viewports, so with bars the inner area has to be filled as a
  // rectangle.
  if (bars) SDL_RenderFillRect(renderer_, &viewport);
  else SDL_RenderClear(renderer_);
  // The viewport is the bottom entry of the clip stack and popClip never removes it, so shapes
  // cannot spill into the bars.
  clips_.assign(1, viewport);
  applyClip();
  current_ = {};
  vertices_.clear();
  indices_.clear();
  batchTexture_ = nullptr;
  inFrame_ = true;
}

void SdlRenderer::applyClip() {
  const SDL_Rect& c = clips_.back();
  // An empty clip lets the draw calls return before they look up textures or build vertices.
  clipEmpty_ = c.w <= 0 || c.h <= 0;
  SDL_RenderSetClipRect(renderer_, &c);
}

void SdlRenderer::flush() {
  if (indices_.empty()) return;
  // SDL_RenderGeometry takes the blend mode from the texture when there is one, otherwise from the
  // renderer's draw state.
  if (batchTexture_) SDL_SetTextureBlendMode(batchTexture_, batchBlend_);
  else SDL_SetRenderDrawBlendMode(renderer_, batchBlend_);
  if (SDL_RenderGeometry(renderer_, batchTexture_, vertices_.data(), static_cast<int>(vertices_.size()), indices_.data(),
                         static_cast<int>(indices_.size())) != 0) {
    // A failed call counts as one skipped item however many shapes it held, and still counts as a
    // batch.
    ++current_.skipped;
  }
  ++current_.batches;
  current_.vertices += vertices_.size();
  vertices_.clear();
  indices_.clear();
}

// Must run before a draw call takes its base index, since a flush empties vertices_ and restarts
// indices at 0. The limit is checked before adding: at 60000 vertices one more quad still joins,
// and at 60004 the next one starts a new batch. A single large triangle list is never split.
void SdlRenderer::batch(SDL_Texture* texture, SDL_BlendMode blend) {
  if (texture != batchTexture_ || blend != batchBlend_ || vertices_.size() > 60000) {
    flush();
    batchTexture_ = texture;
    batchBlend_ = blend;
  }
}

void SdlRenderer::drawTexturedQuad(const TexturedQuad& q) {
  if (!inFrame_ || clipEmpty_ || q.color.a == 0) return;
  SDL_Texture* tex = textureFor(q.texture);
  if (!tex) {
    ++current_.skipped;
    return;
  }
  batch(tex, blendMode(q.blend));
  const Size ts = q.texture->getPixelSize();
  // textureRect is in pixels while SDL wants 0..1: x = 64 in a 256-pixel-wide texture becomes
  // 0.25.
  const float iw = ts.width > 0 ? 1 / ts.width : 0, ih = ts.height > 0 ? 1 / ts.height : 0;
  const Rect& r = q.textureRect;
  float x0 = r.origin.x * iw, y0 = r.origin.y * ih;
  // Corners of the picture as shown: top-left, top-right, bottom-left, bottom-right.
  SDL_FPoint tl, tr, bl, br;
  if (!q.rotated) {
    float x1 = (r.origin.x + r.size.width) * iw, y1 = (r.origin.y + r.size.height) * ih;
    tl = {x0, y0}, tr = {x1, y0}, bl = {x0, y1}, br = {x1, y1};
  } else {
    // Stored a quarter turn clockwise: the picture's top row is the region's right column.
    float x1 = (r.origin.x + r.size.height) * iw, y1 = (r.origin.y + r.size.width) * ih;
    tl = {x1, y0}, tr = {x1, y1}, bl = {x0, y0}, br = {x0, y1};
  }
  // The flips swap corners of the picture as shown, so they act the same on rotated and unrotated
  // regions.
  if (q.flipX) std::swap(tl, tr), std::swap(bl, br);
  if (q.flipY) std::swap(tl, bl), std::swap(tr, br);
  const AffineTransform m = toScreen(q.transform);
  const float qx0 = q.quad.getMinX(), qx1 = q.quad.getMaxX(), qy0 = q.quad.getMinY(), qy1 = q.quad.getMaxY();
  const SDL_Color c = sdlColor(q.color);
  int base = static_cast<int>(vertices_.size());
  auto put = [&](float x, float y, SDL_FPoint uv) {
    vertices_.push_back({{m.a * x + m.c * y + m.tx, m.b * x + m.d * y + m.ty}, c, uv});
  };
  // The quad is y up, so its minimum y takes the bottom texture corners; toScreen has the y flip
  // built in.
  put(qx0, qy0, bl);
  put(qx1, qy0, br);
  put(qx0, qy1, tl);
  put(qx1, qy1, tr);
  // Two triangles share the diagonal between the second and third corners: base 8 gives 8, 9, 10
  // and 10, 9, 11.
  indices_.insert(indices_.end(), {base, base + 1, base + 2, base + 2, base + 1, base + 3});
}

void SdlRenderer::drawColorQuad(const ColorQuad& q) {
  if (!inFrame_ || clipEmpty_ || q.color.a == 0) return;
  // With no texture, colour quads, segments and untextured triangles can share a batch if their
  // blend modes match.
  batch(nullptr, blendMode(q.blend));
  const AffineTransform m = toScreen(q.transform);
  const SDL_Color c = sdlColor(q.color);
  int base = static_cast<int>(vertices_.size());
  auto put = [&](float x, float y) { vertices_.push_back({{m.a * x + m.c * y + m.tx, m.b * x + m.d * y + m.ty}, c, {0, 0}}); };
  put(q.quad.getMinX(), q.quad.getMinY());
  put(q.quad.getMaxX(), q.quad.getMinY());
  put(q.quad.getMinX(), q.quad.getMaxY());
  put(q.quad.getMaxX(), q.quad.getMaxY());
  indices_.insert(indices_.end(), {base, base + 1, base + 2, base + 2, base + 1, base + 3});
}

void SdlRenderer::drawSegment(const Segment& s) {
  if (!inFrame_ || clipEmpty_ || s.color.a == 0) return;
  Vec2 d = s.to - s.from;
  float len = d.length();
  // At least half a unit each side, so a segment is never thinner than one unit before its
  // transform.
  float r = std::max(s.radius, 0.5f);
  // A zero-length segment is a square dot.
  Vec2 along = len > 0 ? d * (r / len) : Vec2(r, 0);
  // across is along turned a quarter. From (0, 0) to (30, 40) with radius 5, the length is 50,
  // along is (3, 4) and across is (−4, 3). The corners also move by along, so the ends reach one
  // radius past the points.
  Vec2 across(-along.y, along.x);
  batch(nullptr, SDL_BLENDMODE_BLEND);
  const AffineTransform m = toScreen(s.transform);
  const SDL_Color c = sdlColor(s.color);
  int base = static_cast<int>(vertices_.size());
  auto put = [&](Vec2 p) { vertices_.push_back({{m.a * p.x + m.c * p.y + m.tx, m.b * p.x + m.d * p.y + m.ty}, c, {0, 0}}); };
  put(s.from - along - across);
  put(s.to + along - across);
  put(s.from - along + across);
  put(s.to + along + across);
  indices_.insert(indices_.end(), {base, base + 1, base + 2, base + 2, base + 1, base + 3});
}

void SdlRenderer::drawTriangles(const Triangles& t) {
  if (!inFrame_ || clipEmpty_ || !t.vertices || t.count < 3) return;
  SDL_Texture* tex = nullptr;
  if (t.texture) {
    tex = textureFor(t.texture);
    if (!tex) {
      ++current_.skipped;
      return;
    }
  }
  batch(tex, blendMode(t.blend));
  const AffineTransform m = toScreen(t.transform);
  // Leftover vertices that make no full triangle are dropped: 8 becomes 6.
  size_t n = t.count - t.count % 3;
  int base = static_cast<int>(vertices_.size());
  for (size_t i = 0; i < n; ++i) {
    const Vertex& v = t.vertices[i];
    // Texture coordinates pass through unscaled, so unlike textureRect they must already be in
    // 0..1.
    vertices_.push_back({{m.a * v.position.x + m.c * v.position.y + m.tx, m.b * v.position.x + m.d * v.position.y + m.ty},
                         sdlColor(v.color), {v.texCoord.x, v.texCoord.y}});
    indices_.push_back(base + static_cast<int>(i));
  }
}

void SdlRenderer::pushClip(const Rect& worldRect) {
  if (!inFrame_) return;
  // Shapes already batched belong under the old clip, so they go out before it changes.
  flush();
  Vec2 a = screen_.apply(worldRect.origin), b = screen_.apply({worldRect.getMaxX(), worldRect.getMaxY()});
  // Edges are rounded, not sizes, so neighbouring clips meet without a gap: 10.4..20.6 becomes
  // 10..21. min and max are needed because the y flip swaps top and bottom.
  int x0 = static_cast<int>(std::floor(std::min(a.x, b.x) + 0.5f)), x1 = static_cast<int>(std::floor(std::max(a.x, b.x) + 0.5f));
  int y0 = static_cast<int>(std::floor(std::min(a.y, b.y) + 0.5f)), y1 = static_cast<int>(std::floor(std::max(a.y, b.y) + 0.5f));
  // Intersecting with the current clip means a nested one can only narrow it.
  clips_.push_back(intersect(clips_.back(), SDL_Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)}));
  applyClip();
}

void SdlRenderer::popClip() {
  if (!inFrame_ || clips_.size() <= 1) return;
  flush();
  clips_.pop_back();
  applyClip();
}

void SdlRenderer::endFrame() {
  if (!inFrame_) return;
  // Has to precede the copy of the statistics, so the last batch is counted, and collectUnused, so
  // no waiting batch refers to a released texture.
  flush();
  inFrame_ = false;
  last_ = current_;
  // Label textures come and go with their text; let go of the ones nobody holds.
  if (++frames_ % 120 == 0) media::TextureStore::shared().collectUnused();
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderTarget(renderer_, nullptr);
  if (present_ && target_) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    // Without blending the copy replaces the window's content whatever alpha the target holds; it
    // is stretched to the full output.
    SDL_SetTextureBlendMode(target_, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(renderer_, target_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  } else {
    // Nothing is shown, so no swap ever throttles us: without waiting for each frame a CPU
    // rasteriser queues frame after frame, and its memory with them (hundreds of MB over a
    // few seconds of game time run at once).
    finish();
  }
}

// Reads the target texture, which keeps its picture after endFrame. Call it between frames,
// because it leaves the window as the render target.
bool SdlRenderer::readPixels(Image& out) {
  if (!target_) return false;
  Pixels frame(targetW_, targetH_);
  SDL_SetRenderTarget(renderer_, target_);
  int rc = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ABGR8888, frame.data(), frame.pitch());
  SDL_SetRenderTarget(renderer_, nullptr);
  if (rc != 0) {
    log("SDL: the frame cannot be read (%s)", SDL_GetError());
    return false;
  }
  out.initWithPixels(std::move(frame));
  return true;
}

void SdlRenderer::finish() {
  if (!target_) return;
  // Reading one pixel back cannot complete before the rasteriser has drawn everything queued.
  uint32_t pixel = 0;
  SDL_Rect one{0, 0, 1, 1};
  SDL_SetRenderTarget(renderer_, target_);
  // The result is ignored: only the wait matters.
  SDL_RenderReadPixels(renderer_, &one, SDL_PIXELFORMAT_ABGR8888, &pixel, sizeof pixel);
  SDL_SetRenderTarget(renderer_, nullptr);
}

// Saves the frame at target size, bars included; false if there is no frame yet, or reading or
// saving fails.
bool SdlRenderer::capture(const std::string& path) {
  Image frame;
  if (!readPixels(frame)) return false;
  return frame.saveToFile(path);
}

}  // namespace engine::sdl
