#pragma once
// Real text for labels: bitmap fonts (.fnt text format with its page pictures), TrueType
// fonts through SDL2_ttf, and the system font (any name that is not a file, "Arial"
// included, is DejaVu Sans; "arial.ttf" falls back to it when the search paths lack it).
// Sizes are in design points: fonts are rasterised at size × content scale factor pixels.
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/label.h"
#include "platform/media/pixels.h"

namespace engine::media {

inline constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct BitmapGlyph {
  int x = 0, y = 0, width = 0, height = 0, xoffset = 0, yoffset = 0, xadvance = 0, page = 0;
};

class BitmapFont {
 public:
  // Parses the text format and loads its pages; null (one log line) when the file is
  // missing, malformed or names a page that cannot be loaded.
  static std::shared_ptr<BitmapFont> load(const std::string& fntFile);
  int lineHeight() const { return lineHeight_; }
  int base() const { return base_; }
  const BitmapGlyph* glyph(uint32_t codepoint) const;
  int kerning(uint32_t first, uint32_t second) const;
  // Width in font pixels of one line.
  float lineWidth(const std::string& utf8) const;
  // Null when the font has no such page.
  const Pixels* page(int index) const;

 private:
  int lineHeight_ = 0, base_ = 0;
  std::unordered_map<uint32_t, BitmapGlyph> glyphs_;
  std::unordered_map<uint64_t, int> kernings_;
  std::vector<Pixels> pages_;
};

struct TextLine {
  std::string text;
  float width = 0;  // pixels
};

// Greedy word wrap at maxWidth pixels (0: none); a word longer than a line is broken between
// characters. Explicit newlines always break.
template <class WidthFn>
std::vector<TextLine> wrapText(const std::string& text, float maxWidth, WidthFn width);

class MediaTextMeasurer : public TextMeasurer {
 public:
  MediaTextMeasurer();
  ~MediaTextMeasurer() override;
  Size measure(const std::string& text, const TextStyle& style) override;
  // A white (bitmap fonts: their own colours) texture of the text; only while a renderer
  // draws, unless forced.
  Texture2D* render(const std::string& text, const TextStyle& style) override;
  void setAlwaysRender(bool on) { alwaysRender_ = on; }
  // The rasterised text; null when the font is unusable or the text too large to draw.
  std::unique_ptr<Pixels> rasterise(const std::string& text, const TextStyle& style);

  std::shared_ptr<BitmapFont> bitmapFont(const std::string& fntFile);

 private:
  struct TrueTypeFonts;  // SDL2_ttf's fonts, kept by file and pixel size
  std::vector<TextLine> layout(const std::string& text, const TextStyle& style, float& lineHeightPx, bool& usable);
  std::map<std::string, std::shared_ptr<BitmapFont>> bitmapFonts_;  // null entries: failed once
  std::unique_ptr<TrueTypeFonts> ttf_;
  EstimatingTextMeasurer estimate_;
  bool alwaysRender_ = false;
};

// Composites the w × h block of src at (srcX, srcY) over dst at (x, y), straight alpha;
// whatever falls outside either is skipped.
void blendOver(Pixels& dst, const Pixels& src, int srcX, int srcY, int w, int h, int64_t x, int64_t y);

// Next UTF-8 code point from s at i (advances i); invalid bytes read as U+FFFD.
uint32_t nextCodepoint(const std::string& s, size_t& i);

}  // namespace engine::media

#include "platform/media/text_wrap.inl"
