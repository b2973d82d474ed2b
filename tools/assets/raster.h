#pragma once
// Raster drawing (bitmap fonts, glows, the debugging name overlay): an RGBA canvas with shapes and TrueType text.
#include <cstdint>
#include <string>
#include <vector>

namespace mzo::assets {

struct Color {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

Color colorFromName(const std::string& name);  // a stable, saturated hue per name
Color parseColor(const std::string& text, Color fallback);  // "#rrggbb" or "#rrggbbaa"
Color shade(Color c, float factor);  // < 1 darker, > 1 lighter

class Canvas {
 public:
  Canvas(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  uint8_t* data() { return pixels_.data(); }
  const uint8_t* data() const { return pixels_.data(); }

  void clear(Color c);
  void blend(int x, int y, Color c, float coverage = 1.0f);
  void verticalGradient(Color top, Color bottom);
  // Rounded rectangle with an optional border; edges are anti-aliased.
  void roundRect(float x, float y, float w, float h, float radius, Color fill, Color border, float borderWidth);
  void ellipse(float cx, float cy, float rx, float ry, Color fill, Color border, float borderWidth);
  void star(float cx, float cy, float outer, float inner, Color fill);
  // Draws text centred in the box, shrinking the font until it fits. Thread-safe.
  void text(const std::string& text, float cx, float cy, float maxW, float maxH, Color c, bool bold = true,
            bool outline = true);
  void draw(const Canvas& src, int x, int y);  // source-over
  void copy(const Canvas& src, int x, int y);  // plain copy, alpha included
  Canvas rotatedClockwise() const;
  // The alpha channel grown by ring pixels in every direction (a square max filter),
  // padded by ring on each side; used for outlines.
  std::vector<uint8_t> dilatedAlpha(int ring) const;

  // PNG through SDL2_image; ".jpg" names are written as JPEG (opaque).
  bool save(const std::string& path) const;

 private:
  int width_, height_;
  std::vector<uint8_t> pixels_;
};

// TrueType access shared by all threads (SDL_ttf is not thread-safe): fonts are opened once
// per size and every call holds one lock.
struct Glyph {
  int advance = 0;
  int offsetX = 0, offsetY = 0;  // from the pen position and the line top to the bitmap
  Canvas bitmap{0, 0};           // white with alpha; empty for blanks
};
struct FontMetrics {
  int lineHeight = 0, ascent = 0;
};
bool fontsInit(const std::string& ttfPath, const std::string& boldPath);
void fontsQuit();
FontMetrics fontMetrics(int size, bool bold);
Glyph renderGlyph(uint16_t ch, int size, bool bold);
int kerning(uint16_t a, uint16_t b, int size, bool bold);

}  // namespace mzo::assets
