/*
 * Draws anti-aliased shapes and TrueType text into RGBA buffers in memory and saves them as PNG or
 * JPEG. Shapes work out how much of each pixel they cover and pass that to blend(), which mixes
 * the paint in; text is first rendered by SDL_ttf into white masks, whose alpha is then blended in
 * the wanted colour. The font cache, the font paths and the ready flag are shared by all threads
 * under one mutex, while a canvas has no lock of its own. fontsInit has to run before text is
 * drawn or glyphs are measured, and fontsQuit closes what was cached.
 */
#include "assets/raster.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <sstream>

namespace mzo::assets {

namespace {

// SDL keeps a shared cache of pixel formats behind its own spin lock, which thread checkers
// cannot see; every surface made or freed, and all of SDL_ttf, goes through this one lock.
std::mutex sdlMutex;
// Guarded by sdlMutex, like the cache and the flag below. Setting new paths does not drop fonts
// that are already cached.
std::string regularPath, boldFontPath;
// Keyed by clamped size and boldness. A null value records that opening failed.
std::map<std::pair<int, bool>, TTF_Font*> fonts;
bool ttfReady = false;

// The caller must already hold sdlMutex; it is not recursive, so locking here again would
// deadlock. A failed open is cached as well and not retried until fontsQuit clears the map, so a
// call made before fontsInit leaves a null behind for that size. Bold falls back to the regular
// file when its own cannot be opened.
TTF_Font* fontLocked(int size, bool bold) {
  size = std::clamp(size, 4, 400);
  auto key = std::make_pair(size, bold);
  auto it = fonts.find(key);
  if (it != fonts.end()) return it->second;
  TTF_Font* f = ttfReady ? TTF_OpenFont((bold ? boldFontPath : regularPath).c_str(), size) : nullptr;
  if (!f && bold && ttfReady) f = TTF_OpenFont(regularPath.c_str(), size);
  if (f) TTF_SetFontKerning(f, 1);
  fonts[key] = f;
  return f;
}

// The alpha of a rendered surface as a white canvas.
Canvas surfaceToMask(SDL_Surface* s) {
  // A null surface becomes a 0x0 canvas, which later loops simply draw as nothing. The conversion
  // below makes a separate surface, so s stays the caller's to free, and the caller must hold
  // sdlMutex.
  if (!s) return Canvas(0, 0);
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  if (!rgba) return Canvas(0, 0);
  Canvas c(rgba->w, rgba->h);
  SDL_LockSurface(rgba);
  for (int y = 0; y < rgba->h; ++y) {
    // Rows are found through pitch because SDL may pad them beyond width * 4 bytes.
    const uint8_t* row = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch;
    for (int x = 0; x < rgba->w; ++x) {
      uint8_t* d = c.data() + (y * c.width() + x) * 4;
      d[0] = d[1] = d[2] = 255;
      // RGBA32 means the byte order r, g, b, a on any machine, so byte 3 is the alpha.
      d[3] = row[x * 4 + 3];
    }
  }
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return c;
}

float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// Coverage of a pixel centre at signed distance d from an edge (negative inside).
float coverageAt(float d) { return clamp01(0.5f - d); }

// Folds the point into one quadrant and measures from the centre of the corner circle: the length
// when outside it on both axes, otherwise the larger axis offset, less r. For a 10x10 box at 0,0
// with r = 2, the pixel centre (9.5, 5) gives qx = 1.5, qy = -3 and a distance of -0.5, which is
// full coverage; (10.5, 5) gives +0.5, which is none.
float roundRectDistance(float px, float py, float x, float y, float w, float h, float r) {
  float cx = x + w / 2, cy = y + h / 2;
  float qx = std::fabs(px - cx) - (w / 2 - r), qy = std::fabs(py - cy) - (h / 2 - r);
  float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

}  // namespace

// Hue, saturation and value are taken from different parts of one 32-bit FNV-1a hash, which unlike
// std::hash gives the same colour on every platform. Saturation stays within 0.55 to 0.84 and
// value within 0.70 to 0.94, so no name turns out grey or nearly black.
Color colorFromName(const std::string& name) {
  uint32_t h = 2166136261u;
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  float hue = (h % 360) / 60.0f, s = 0.55f + (h >> 9) % 30 / 100.0f, v = 0.70f + (h >> 17) % 25 / 100.0f;
  // Each sector is a sixth of the colour wheel and picks its row in the table. A hash with h % 360
  // = 90 gives hue 1.5, so sector 1 with f = 0.5.
  int sector = static_cast<int>(hue) % 6;
  float f = hue - std::floor(hue), p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  float rgb[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
  return Color{static_cast<uint8_t>(rgb[sector][0] * 255), static_cast<uint8_t>(rgb[sector][1] * 255),
               static_cast<uint8_t>(rgb[sector][2] * 255), 255};
}

Color parseColor(const std::string& text, Color fallback) {
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return fallback;
  unsigned long v = 0;
  try {
    size_t used = 0;
    v = std::stoul(text.substr(1), &used, 16);
    // stoul stops quietly at the first character that is not hex: "#12zz56" would read as 0x12
    // with two characters used, not six, and so gets the fallback.
    if (used != text.size() - 1) return fallback;
  } catch (...) {
    return fallback;
  }
  // Six digits gain an opaque alpha so that both forms unpack alike: "#ff8000" becomes 0xff8000ff,
  // that is 255, 128, 0, 255.
  if (text.size() == 7) v = (v << 8) | 0xff;
  return Color{static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
               static_cast<uint8_t>(v)};
}

// Below 1 the channels scale towards black; above 1 they move towards white by the fraction f - 1,
// reaching it at 2. A channel of 100 becomes 50 at 0.5 and 177 at 1.5. Alpha is kept.
Color shade(Color c, float f) {
  auto ch = [f](uint8_t v) {
    float r = f < 1 ? v * f : v + (255 - v) * (f - 1);
    return static_cast<uint8_t>(std::clamp(r, 0.0f, 255.0f));
  };
  return Color{ch(c.r), ch(c.g), ch(c.b), c.a};
}

// Negative sizes become 0, and new pixels are transparent black. The members must stay declared in
// this order, because the buffer size is computed from the clamped width_ and height_.
Canvas::Canvas(int width, int height)
    : width_(std::max(0, width)), height_(std::max(0, height)),
      pixels_(static_cast<size_t>(width_) * height_ * 4, 0) {}

void Canvas::clear(Color c) {
  for (size_t i = 0; i < pixels_.size(); i += 4) {
    pixels_[i] = c.r, pixels_[i + 1] = c.g, pixels_[i + 2] = c.b, pixels_[i + 3] = c.a;
  }
}

// Source-over for colours that are not premultiplied by alpha. Pixels outside the canvas are
// ignored, so callers need not clip. Opaque red at coverage 0.5 over opaque blue gives a = 0.5,
// keep = 0.5 and oa = 1, so red and blue both end at 128 with alpha 255.
void Canvas::blend(int x, int y, Color c, float coverage) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  float a = c.a * (1.0f / 255.0f) * clamp01(coverage);
  if (a <= 0) return;
  uint8_t* d = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
  if (a >= 0.999f || d[3] == 0) {  // the common cases: opaque paint, or paint on nothing
    d[0] = c.r, d[1] = c.g, d[2] = c.b;
    d[3] = static_cast<uint8_t>(a * 255.0f + 0.5f);
    return;
  }
  float da = d[3] * (1.0f / 255.0f);
  float keep = da * (1 - a);
  float oa = a + keep;
  // Cannot divide by zero: a is above 0 here, so oa is too.
  float inv = 1.0f / oa;
  d[0] = static_cast<uint8_t>((c.r * a + d[0] * keep) * inv + 0.5f);
  d[1] = static_cast<uint8_t>((c.g * a + d[1] * keep) * inv + 0.5f);
  d[2] = static_cast<uint8_t>((c.b * a + d[2] * keep) * inv + 0.5f);
  d[3] = static_cast<uint8_t>(oa * 255.0f + 0.5f);
}

void Canvas::verticalGradient(Color top, Color bottom) {
  for (int y = 0; y < height_; ++y) {
    // Dividing by height - 1 puts the exact top colour in the first row and the exact bottom
    // colour in the last; a single row would divide by zero and takes the top colour. Pixels are
    // overwritten, alpha included, not blended.
    float t = height_ > 1 ? static_cast<float>(y) / (height_ - 1) : 0;
    Color c{static_cast<uint8_t>(top.r + (bottom.r - top.r) * t), static_cast<uint8_t>(top.g + (bottom.g - top.g) * t),
            static_cast<uint8_t>(top.b + (bottom.b - top.b) * t), static_cast<uint8_t>(top.a + (bottom.a - top.a) * t)};
    for (int x = 0; x < width_; ++x) {
      uint8_t* d = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
      d[0] = c.r, d[1] = c.g, d[2] = c.b, d[3] = c.a;
    }
  }
}

void Canvas::roundRect(float x, float y, float w, float h, float radius, Color fill, Color border, float bw) {
  // A radius beyond half the shorter side would make the corner circles overlap, so a larger one
  // ends as a pill shape.
  radius = std::clamp(radius, 0.0f, std::min(w, h) / 2);
  int x0 = std::max(0, static_cast<int>(x) - 1), x1 = std::min(width_, static_cast<int>(x + w) + 1);
  int y0 = std::max(0, static_cast<int>(y) - 1), y1 = std::min(height_, static_cast<int>(y + h) + 1);
  for (int py = y0; py < y1; ++py) {
    for (int px = x0; px < x1; ++px) {
      float d = roundRectDistance(px + 0.5f, py + 0.5f, x, y, w, h, radius);
      float outer = coverageAt(d);
      if (outer <= 0) continue;
      // The fill is the same shape shrunk by bw, and the border gets the coverage left between the
      // two outlines. With bw = 2, a pixel at d = -1 has inner 0 and is all border, while one at d
      // = -3 has inner 1 and is all fill.
      if (bw > 0) {
        float inner = coverageAt(d + bw);
        blend(px, py, border, outer - inner);
        blend(px, py, fill, inner);
      } else {
        blend(px, py, fill, outer);
      }
    }
  }
}

void Canvas::ellipse(float cx, float cy, float rx, float ry, Color fill, Color border, float bw) {
  // The loop divides by both radii, so a flat ellipse draws nothing.
  if (rx <= 0 || ry <= 0) return;
  int x0 = std::max(0, static_cast<int>(cx - rx) - 1), x1 = std::min(width_, static_cast<int>(cx + rx) + 2);
  int y0 = std::max(0, static_cast<int>(cy - ry) - 1), y1 = std::min(height_, static_cast<int>(cy + ry) + 2);
  float r = std::min(rx, ry);
  for (int py = y0; py < y1; ++py) {
    for (int px = x0; px < x1; ++px) {
      float nx = (px + 0.5f - cx) / rx, ny = (py + 0.5f - cy) / ry;
      // Exact for a circle. With rx = 20 and ry = 10, a point 2 pixels outside on the long axis
      // comes out as 1, so edges there are softer than on the short axis.
      float d = (std::sqrt(nx * nx + ny * ny) - 1) * r;  // approximate distance, fine for stand-ins
      float outer = coverageAt(d);
      if (outer <= 0) continue;
      if (bw > 0) {
        float inner = coverageAt(d + bw);
        blend(px, py, border, outer - inner);
        blend(px, py, fill, inner);
      } else {
        blend(px, py, fill, outer);
      }
    }
  }
}

void Canvas::star(float cx, float cy, float outer, float inner, Color fill) {
  // Point-in-polygon with 4x4 supersampling keeps the code short.
  float vx[10], vy[10];
  // Ten corners 36 degrees apart, alternating outer and inner radius. The start at minus 90
  // degrees points the first tip upwards, since y grows downwards.
  for (int i = 0; i < 10; ++i) {
    float a = static_cast<float>(M_PI) * (i / 5.0f) - static_cast<float>(M_PI) / 2;
    float r = i % 2 ? inner : outer;
    vx[i] = cx + r * std::cos(a);
    vy[i] = cy + r * std::sin(a);
  }
  auto inside = [&](float px, float py) {
    bool in = false;
    // Even-odd test: counts the edges crossed by a ray running to the right. The first comparison
    // also skips horizontal edges, which keeps the division below from having a zero divisor.
    for (int i = 0, j = 9; i < 10; j = i++) {
      if ((vy[i] > py) != (vy[j] > py) && px < (vx[j] - vx[i]) * (py - vy[i]) / (vy[j] - vy[i]) + vx[i]) in = !in;
    }
    return in;
  };
  // The box is built from the outer radius alone, so an inner radius larger than it would be cut
  // off.
  int x0 = std::max(0, static_cast<int>(cx - outer)), x1 = std::min(width_, static_cast<int>(cx + outer) + 1);
  int y0 = std::max(0, static_cast<int>(cy - outer)), y1 = std::min(height_, static_cast<int>(cy + outer) + 1);
  for (int py = y0; py < y1; ++py) {
    for (int px = x0; px < x1; ++px) {
      int hits = 0;
      // Samples sit at 1/8, 3/8, 5/8 and 7/8 of the pixel on each axis; 4 hits out of 16 give a
      // coverage of 0.25.
      for (int s = 0; s < 16; ++s) hits += inside(px + (s % 4 + 0.5f) / 4, py + (s / 4 + 0.5f) / 4);
      if (hits) blend(px, py, fill, hits / 16.0f);
    }
  }
}

void Canvas::text(const std::string& content, float cx, float cy, float maxW, float maxH, Color c, bool bold,
                  bool outline) {
  if (content.empty() || maxW < 2 || maxH < 2) return;
  std::vector<std::string> lines;
  std::stringstream in(content);
  for (std::string l; std::getline(in, l, '\n');) lines.push_back(l);
  if (lines.empty()) return;
  std::vector<Canvas> rendered;
  int lineHeight = 0;
  {
    // Held for choosing the size and rendering the masks. The blending afterwards touches only
    // this canvas and the local masks, so it runs unlocked.
    std::lock_guard<std::mutex> lock(sdlMutex);
    // Starts at 80 percent of the height for one line: two lines in a box 100 high start at 40.
    // Each retry takes off a tenth, but at least 1, so small sizes still shrink and the loop ends.
    int size = static_cast<int>(maxH / lines.size() * 0.8f);
    for (; size >= 4; size = std::min(size - 1, static_cast<int>(size * 0.9f))) {
      TTF_Font* f = fontLocked(size, bold);
      if (!f) return;
      int widest = 0;
      for (const auto& l : lines) {
        int w = 0, h = 0;
        if (TTF_SizeUTF8(f, l.c_str(), &w, &h) == 0) widest = std::max(widest, w);
      }
      lineHeight = TTF_FontLineSkip(f);
      // The width must fit strictly, while the height may overrun the box by 15 percent.
      if (widest <= maxW && lineHeight * static_cast<int>(lines.size()) <= maxH * 1.15f) break;
    }
    // When nothing fitted, the loop left size at 3; the text is then drawn at 4 even if it is too
    // wide, rather than left out.
    TTF_Font* f = fontLocked(std::max(size, 4), bold);
    if (!f) return;
    lineHeight = TTF_FontLineSkip(f);
    for (const auto& l : lines) {
      // An empty line still adds an empty mask, so that i * lineHeight below keeps the later lines
      // in place.
      SDL_Surface* s = l.empty() ? nullptr : TTF_RenderUTF8_Blended(f, l.c_str(), SDL_Color{255, 255, 255, 255});
      rendered.push_back(surfaceToMask(s));
      if (s) SDL_FreeSurface(s);
    }
  }
  int total = lineHeight * static_cast<int>(lines.size());
  float top = cy - total / 2.0f;
  int ring = outline ? std::max(1, lineHeight / 14) : 0;
  // The outline contrasts with the text: bright colours, with a channel sum above 380 of 765, get
  // a dark one and others a white one.
  Color dark = c.r + c.g + c.b > 380 ? Color{30, 20, 10, 230} : Color{255, 255, 255, 230};
  for (size_t i = 0; i < rendered.size(); ++i) {
    const Canvas& m = rendered[i];
    int ox = static_cast<int>(std::lround(cx - m.width() / 2.0f));
    int oy = static_cast<int>(std::lround(top + i * lineHeight));
    if (outline) {
      // The outline goes down first so that the letters cover its middle. The grown mask is padded
      // by ring on each side, hence the wider row gw and the shift by -ring.
      auto grown = m.dilatedAlpha(ring);
      int gw = m.width() + 2 * ring;
      for (int y = 0; y < m.height() + 2 * ring; ++y)
        for (int x = 0; x < gw; ++x) {
          uint8_t a = grown[y * gw + x];
          if (a) blend(ox + x - ring, oy + y - ring, dark, a / 255.0f * 0.75f);
        }
    }
    for (int y = 0; y < m.height(); ++y)
      for (int x = 0; x < m.width(); ++x) {
        uint8_t a = m.data()[(y * m.width() + x) * 4 + 3];
        if (a) blend(ox + x, oy + y, c, a / 255.0f);
      }
  }
}

void Canvas::draw(const Canvas& src, int x, int y) {
  for (int sy = 0; sy < src.height(); ++sy) {
    for (int sx = 0; sx < src.width(); ++sx) {
      const uint8_t* s = src.data() + (sy * src.width() + sx) * 4;
      if (s[3]) blend(x + sx, y + sy, Color{s[0], s[1], s[2], s[3]});
    }
  }
}

// Replaces pixels instead of mixing them, so transparent source pixels erase what was there. Parts
// outside the canvas are skipped.
void Canvas::copy(const Canvas& src, int x, int y) {
  for (int sy = 0; sy < src.height(); ++sy) {
    int dy = y + sy;
    if (dy < 0 || dy >= height_) continue;
    for (int sx = 0; sx < src.width(); ++sx) {
      int dx = x + sx;
      if (dx < 0 || dx >= width_) continue;
      std::copy_n(src.data() + (sy * src.width() + sx) * 4, 4, &pixels_[(static_cast<size_t>(dy) * width_ + dx) * 4]);
    }
  }
}

// Two passes read 2 * (2r + 1) values per pixel instead of (2r + 1) squared, so 10 rather than 25
// for ring 2. A ring of 0 returns the plain alpha.
std::vector<uint8_t> Canvas::dilatedAlpha(int ring) const {
  int w = width_ + 2 * ring, h = height_ + 2 * ring;
  std::vector<uint8_t> src(static_cast<size_t>(w) * h, 0), rows(src.size(), 0), out(src.size(), 0);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) src[(y + ring) * w + x + ring] = pixels_[(static_cast<size_t>(y) * width_ + x) * 4 + 3];
  // Separable: the max over a (2r+1) square is the max over columns of row maxima.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t m = 0;
      for (int k = std::max(0, x - ring); k <= std::min(w - 1, x + ring); ++k) m = std::max(m, src[y * w + k]);
      rows[y * w + x] = m;
    }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t m = 0;
      for (int k = std::max(0, y - ring); k <= std::min(h - 1, y + ring); ++k) m = std::max(m, rows[k * w + x]);
      out[y * w + x] = m;
    }
  return out;
}

Canvas Canvas::rotatedClockwise() const {
  // Width and height swap. In a picture 3 wide and 2 high, the top left pixel (0, 0) lands at (1,
  // 0), the new top right.
  Canvas out(height_, width_);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      // (x, y) goes to (height - 1 - y, x)
      std::copy_n(&pixels_[(static_cast<size_t>(y) * width_ + x) * 4], 4,
                  out.data() + (static_cast<size_t>(x) * out.width() + (height_ - 1 - y)) * 4);
    }
  }
  return out;
}

bool Canvas::save(const std::string& path) const {
  if (width_ <= 0 || height_ <= 0) return false;
  // The match is case-sensitive, and any other ending, ".jpeg" included, is written as PNG.
  bool jpg = path.size() > 4 && path.compare(path.size() - 4, 4, ".jpg") == 0;
  // Handing each writer the layout it takes as is (RGBA32 for PNG, RGB24 for JPEG) keeps SDL
  // from converting, so the slow encoding runs outside the lock.
  std::vector<uint8_t> rgb;
  if (jpg) {
    rgb.resize(static_cast<size_t>(width_) * height_ * 3);
    // JPEG has no alpha, so it is dropped rather than blended: untouched pixels come out black.
    for (size_t i = 0, j = 0; i < pixels_.size(); i += 4, j += 3) std::copy_n(&pixels_[i], 3, &rgb[j]);
  }
  SDL_Surface* s = nullptr;
  {
    std::lock_guard<std::mutex> lock(sdlMutex);
    // The surface borrows the pixel memory instead of copying it, so rgb and pixels_ must outlive
    // it; freeing the surface leaves them alone.
    s = jpg ? SDL_CreateRGBSurfaceWithFormatFrom(rgb.data(), width_, height_, 24, width_ * 3, SDL_PIXELFORMAT_RGB24)
            : SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(pixels_.data()), width_, height_, 32,
                                                 width_ * 4, SDL_PIXELFORMAT_RGBA32);
  }
  if (!s) return false;
  int rc = jpg ? IMG_SaveJPG(s, path.c_str(), 85) : IMG_SavePNG(s, path.c_str());
  std::lock_guard<std::mutex> lock(sdlMutex);
  SDL_FreeSurface(s);
  return rc == 0;
}

bool fontsInit(const std::string& ttfPath, const std::string& boldPath) {
  std::lock_guard<std::mutex> lock(sdlMutex);
  regularPath = ttfPath;
  boldFontPath = boldPath.empty() ? ttfPath : boldPath;
  // TTF_Init counts its calls, so the flag makes sure it is matched by the single TTF_Quit in
  // fontsQuit.
  if (!ttfReady) ttfReady = TTF_Init() == 0;
  if (!ttfReady) return false;
  // Opens the regular font once, so a bad path fails here instead of showing up as missing text.
  // The bold path is not probed; fontLocked falls back for it.
  TTF_Font* probe = TTF_OpenFont(regularPath.c_str(), 12);
  if (!probe) return false;
  TTF_CloseFont(probe);
  return true;
}

void fontsQuit() {
  std::lock_guard<std::mutex> lock(sdlMutex);
  // Fonts must be closed before TTF_Quit shuts the library down. Clearing the map also forgets
  // failed opens, so fontsInit can start afresh.
  for (auto& [key, f] : fonts) {
    if (f) TTF_CloseFont(f);
  }
  fonts.clear();
  if (ttfReady) TTF_Quit();
  ttfReady = false;
}

FontMetrics fontMetrics(int size, bool bold) {
  std::lock_guard<std::mutex> lock(sdlMutex);
  TTF_Font* f = fontLocked(size, bold);
  if (!f) return {};
  return FontMetrics{TTF_FontLineSkip(f), TTF_FontAscent(f)};
}

// Without a font or metrics for ch the glyph comes back with advance 0 and an empty bitmap. A
// blank keeps its advance, so the pen still moves.
Glyph renderGlyph(uint16_t ch, int size, bool bold) {
  std::lock_guard<std::mutex> lock(sdlMutex);
  Glyph g;
  TTF_Font* f = fontLocked(size, bold);
  if (!f) return g;
  int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
  if (TTF_GlyphMetrics(f, ch, &minx, &maxx, &miny, &maxy, &advance) != 0) return g;
  g.advance = advance;
  if (ch == ' ') return g;
  SDL_Surface* s = TTF_RenderGlyph_Blended(f, ch, SDL_Color{255, 255, 255, 255});
  Canvas full = surfaceToMask(s);
  if (s) SDL_FreeSurface(s);
  // Crop to the ink so the page stays small; offsets say where the ink sat in the line.
  int x0 = full.width(), y0 = full.height(), x1 = -1, y1 = -1;
  for (int y = 0; y < full.height(); ++y) {
    for (int x = 0; x < full.width(); ++x) {
      if (full.data()[(y * full.width() + x) * 4 + 3]) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
    }
  }
  // x1 is still -1 when no pixel had any alpha, and the crop size below would make no sense.
  if (x1 < 0) return g;
  Canvas ink(x1 - x0 + 1, y1 - y0 + 1);
  for (int y = y0; y <= y1; ++y) {
    std::copy_n(full.data() + (y * full.width() + x0) * 4, ink.width() * 4, ink.data() + (y - y0) * ink.width() * 4);
  }
  // The glyph surface starts at the pen position (or at minx when the ink reaches left of it).
  g.offsetX = x0 + std::min(0, minx);
  g.offsetY = y0;
  g.bitmap = std::move(ink);
  return g;
}

// Returns the adjustment in pixels between the pair, or 0 when the font could not be opened.
int kerning(uint16_t a, uint16_t b, int size, bool bold) {
  std::lock_guard<std::mutex> lock(sdlMutex);
  TTF_Font* f = fontLocked(size, bold);
  return f ? TTF_GetFontKerningSizeGlyphs(f, a, b) : 0;
}

}  // namespace mzo::assets
