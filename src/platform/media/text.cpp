/*
 * Measures and draws text, with bitmap fonts read from .fnt files and with TrueType fonts through
 * SDL2_ttf. measure and rasterise both go through layout, which finds the font and wraps the text
 * in pixels, so a label's size and its picture come from the same lines. rasterise blends glyphs
 * or rendered lines into one Pixels buffer, which render hands to the texture store. Fonts are
 * loaded on first use and the outcome is kept, even a failure, so a missing font is not searched
 * for again. Without a usable font measure falls back on an estimate and nothing is drawn.
 */
#include "platform/media/text.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <sstream>

#include "platform/director.h"
#include "platform/log.h"
#include "platform/media/image.h"
#include "platform/media/sdl_pixels.h"
#include "platform/media/texture_store.h"
#include "platform/storage/file_utils.h"

namespace engine::media {

// Decodes the UTF-8 sequence at i and moves i past it; i must be below s.size(). Each call
// advances at least one byte, so loops over a string end even on broken text.
uint32_t nextCodepoint(const std::string& s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  // The lead byte's high bits give the number of bytes that follow. For é, C3 A9 in hex: C3 >> 5
  // is 6, so one follows; C3 & 1F is 3, and 3 << 6 | 29 is E9.
  int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
  if (extra < 0) {
    ++i;
    return 0xFFFD;
  }
  uint32_t cp = extra == 0 ? c : (c & (0x3F >> extra));
  for (int k = 1; k <= extra; ++k) {
    if (i + k >= s.size() || (byte(i + k) & 0xC0) != 0x80) {
      // Only the lead byte is consumed, so a character that starts right after a cut-off sequence
      // is still read.
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  i += extra + 1;
  return cp;
}

void blendOver(Pixels& dst, const Pixels& src, int srcX, int srcY, int w, int h, int64_t x, int64_t y) {
  // A pen far off the picture (hostile advances) touches nothing.
  if (x >= dst.width || y >= dst.height || x + w <= 0 || y + h <= 0) return;
  for (int row = 0; row < h; ++row) {
    int64_t dy = y + row;
    int sy = srcY + row;
    if (dy < 0 || dy >= dst.height || sy < 0 || sy >= src.height) continue;
    for (int col = 0; col < w; ++col) {
      int64_t dx = x + col;
      int sx = srcX + col;
      if (dx < 0 || dx >= dst.width || sx < 0 || sx >= src.width) continue;
      const uint8_t* s = src.at(sx, sy);
      uint8_t* d = dst.at(static_cast<int>(dx), static_cast<int>(dy));
      unsigned sa = s[3];
      if (sa == 0) continue;
      if (sa == 255 || d[3] == 0) {
        d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = s[3];
        continue;
      }
      // Each colour is weighted by its alpha and divided by the sum, as straight alpha needs.
      // White at alpha 128 over opaque black: fa is 0.502, da 0.498 and out 1, so the grey is 128
      // and the alpha 255. out is above 0 because sa is.
      float fa = sa / 255.0f, da = d[3] / 255.0f * (1 - fa), out = fa + da;
      for (int k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>((s[k] * fa + d[k] * da) / out + 0.5f);
      d[3] = static_cast<uint8_t>(out * 255 + 0.5f);
    }
  }
}

namespace {

// key=value pairs of one .fnt line; quoted values keep their blanks.
std::map<std::string, std::string> fntFields(const std::string& line, std::string& tag) {
  std::map<std::string, std::string> fields;
  // As an example, page id=0 file="my font.png" gives the tag page and the fields id = 0 and file
  // = my font.png.
  size_t i = 0;
  auto skip = [&] { while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i; };
  skip();
  size_t t = i;
  while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
  tag = line.substr(t, i - t);
  while (true) {
    skip();
    if (i >= line.size()) break;
    size_t k = i;
    while (i < line.size() && line[i] != '=' && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    std::string key = line.substr(k, i - k);
    std::string value;
    if (i < line.size() && line[i] == '=') {
      ++i;
      if (i < line.size() && line[i] == '"') {
        size_t close = line.find('"', i + 1);
        // An unclosed quote takes the rest of the line. i then lands one past the end, which the
        // later bounds tests allow for.
        if (close == std::string::npos) close = line.size();
        value = line.substr(i + 1, close - i - 1);
        i = close + 1;
      } else {
        size_t v = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        value = line.substr(v, i - v);
      }
    }
    fields[key] = value;
  }
  return fields;
}

constexpr long kMaxFntValue = 0x10FFFF;  // the last code point; far beyond any page or advance

// True only when the whole value is a decimal integer in range, so 12px fails; otherwise out keeps
// what it had.
bool toInt(const std::map<std::string, std::string>& f, const char* key, int& out) {
  auto it = f.find(key);
  if (it == f.end()) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(it->second.c_str(), &end, 10);
  // Beyond these no font is real, and sums of such values would overflow.
  if (end == it->second.c_str() || *end || errno == ERANGE || v < -kMaxFntValue || v > kMaxFntValue) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

// Collects the lines first, then loads the pages, then checks the glyphs against them, so the
// order of lines in the file does not matter. A bad common, page or char line, or a page that does
// not load, gives null.
std::shared_ptr<BitmapFont> BitmapFont::load(const std::string& fntFile) {
  std::string path = FileUtils::shared().fullPathForFilename(fntFile);
  if (path.empty()) {
    log("BitmapFont: no file \"%s\" along the search paths", fntFile.c_str());
    return nullptr;
  }
  auto text = FileUtils::shared().getStringFromFile(path);
  if (!text) {
    log("BitmapFont: cannot read \"%s\"", path.c_str());
    return nullptr;
  }
  auto font = std::shared_ptr<BitmapFont>(new BitmapFont());
  std::istringstream in(*text);
  std::string line, tag;
  int lineNo = 0, pageCount = 1;
  bool sawCommon = false;
  std::map<int, std::string> pageFiles;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto f = fntFields(line, tag);
    if (tag == "common") {
      if (!toInt(f, "lineHeight", font->lineHeight_) || !toInt(f, "base", font->base_) || font->lineHeight_ <= 0) {
        log("BitmapFont: \"%s\" line %d: bad common line", path.c_str(), lineNo);
        return nullptr;
      }
      if (f.count("pages") && (!toInt(f, "pages", pageCount) || pageCount < 1 || pageCount > 64)) {
        log("BitmapFont: \"%s\" line %d: bad page count", path.c_str(), lineNo);
        return nullptr;
      }
      sawCommon = true;
    } else if (tag == "page") {
      int id = 0;
      if (!toInt(f, "id", id) || f["file"].empty() || id < 0 || id > 63) {
        log("BitmapFont: \"%s\" line %d: bad page line", path.c_str(), lineNo);
        return nullptr;
      }
      pageFiles[id] = f["file"];
    } else if (tag == "char") {
      BitmapGlyph g;
      int id = 0;
      if (!toInt(f, "id", id) || !toInt(f, "x", g.x) || !toInt(f, "y", g.y) || !toInt(f, "width", g.width) ||
          !toInt(f, "height", g.height) || !toInt(f, "xadvance", g.xadvance)) {
        log("BitmapFont: \"%s\" line %d: bad char line", path.c_str(), lineNo);
        return nullptr;
      }
      // Offsets and page may be absent, leaving the glyph's defaults, but one that is present must
      // be valid.
      if (id < 0 || (f.count("xoffset") && !toInt(f, "xoffset", g.xoffset)) ||
          (f.count("yoffset") && !toInt(f, "yoffset", g.yoffset)) || (f.count("page") && !toInt(f, "page", g.page))) {
        log("BitmapFont: \"%s\" line %d: bad char line", path.c_str(), lineNo);
        return nullptr;
      }
      font->glyphs_[static_cast<uint32_t>(id)] = g;
    } else if (tag == "kerning") {
      // A bad kerning line is passed over without failing the font. The first character goes in
      // the high half of the key: 65 and 86 become 65 << 32 | 86, which is what kerning() looks
      // up.
      int a = 0, b = 0, amount = 0;
      if (toInt(f, "first", a) && toInt(f, "second", b) && toInt(f, "amount", amount))
        font->kernings_[(uint64_t(uint32_t(a)) << 32) | uint32_t(b)] = amount;
    }
  }
  if (!sawCommon || font->glyphs_.empty()) {
    log("BitmapFont: \"%s\" is not a text-format bitmap font (no common or char lines)", path.c_str());
    return nullptr;
  }
  // The count may be lower than the ids used: with a count of 1 and a page id of 2 the list grows
  // to three, and page 1 stays empty, which page() reports as null.
  font->pages_.assign(static_cast<size_t>(std::max(pageCount, 1)), Pixels());
  for (auto& [id, file] : pageFiles) {
    if (static_cast<size_t>(id) >= font->pages_.size()) font->pages_.resize(id + 1);
    Image page;
    std::string pagePath = folderOf(path) + file;
    if (!FileUtils::shared().isFileExist(pagePath) || !page.initWithImageFile(pagePath)) {
      log("BitmapFont: \"%s\" names the page \"%s\", which cannot be loaded", path.c_str(), file.c_str());
      return nullptr;
    }
    font->pages_[id] = page.takePixels();
  }
  for (auto& [id, g] : font->glyphs_) {
    // A glyph without pixels needs an existing page too. The sums below cannot overflow, as toInt
    // holds each term to 0x10FFFF.
    const Pixels* p = font->page(g.page);
    if (!p) {
      log("BitmapFont: \"%s\": character %u is on page %d, which the file does not give", path.c_str(), id, g.page);
      return nullptr;
    }
    if (g.x < 0 || g.y < 0 || g.width < 0 || g.height < 0 || g.x + g.width > p->width || g.y + g.height > p->height) {
      log("BitmapFont: \"%s\": character %u lies outside its page", path.c_str(), id);
      return nullptr;
    }
  }
  return font;
}

// An unknown character shows as '?', or gives null when the font lacks that too.
const BitmapGlyph* BitmapFont::glyph(uint32_t codepoint) const {
  auto it = glyphs_.find(codepoint);
  if (it == glyphs_.end()) it = glyphs_.find('?');
  return it == glyphs_.end() ? nullptr : &it->second;
}

int BitmapFont::kerning(uint32_t first, uint32_t second) const {
  if (kernings_.empty()) return 0;
  auto it = kernings_.find((uint64_t(first) << 32) | second);
  return it == kernings_.end() ? 0 : it->second;
}

// Sums advances and kernings in pixels: advances of 10 and 12 with a kerning of -2 make 20.
// Kerning goes by the real characters, even where '?' stands in. A prev of 0 means none yet.
float BitmapFont::lineWidth(const std::string& utf8) const {
  float w = 0;
  uint32_t prev = 0;
  for (size_t i = 0; i < utf8.size();) {
    uint32_t cp = nextCodepoint(utf8, i);
    if (const BitmapGlyph* g = glyph(cp)) w += static_cast<float>(g->xadvance + (prev ? kerning(prev, cp) : 0));
    prev = cp;
  }
  return w;
}

const Pixels* BitmapFont::page(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= pages_.size() || pages_[index].empty()) return nullptr;
  return &pages_[index];
}

// --- measurer ---

struct MediaTextMeasurer::TrueTypeFonts {
  // Keyed by file and whole pixel size; null marks a font that did not open. The map owns the
  // fonts, so users of font() must not close them.
  std::map<std::pair<std::string, int>, TTF_Font*> open;
  std::map<std::string, std::string> resolved;  // style font → file ("" failed)
  // Fonts must not be closed once SDL2_ttf has been shut down, hence the test.
  ~TrueTypeFonts() {
    if (TTF_WasInit())
      for (auto& [key, font] : open)
        if (font) TTF_CloseFont(font);
  }
  TTF_Font* font(const TextStyle& style, float pixelSize);
};

MediaTextMeasurer::MediaTextMeasurer() : ttf_(std::make_unique<TrueTypeFonts>()) {
  if (!TTF_WasInit() && TTF_Init() != 0) log("Text: SDL2_ttf does not start (%s)", TTF_GetError());
}

// Defined here, where TrueTypeFonts is complete; unique_ptr cannot delete an incomplete type.
MediaTextMeasurer::~MediaTextMeasurer() = default;

std::shared_ptr<BitmapFont> MediaTextMeasurer::bitmapFont(const std::string& fntFile) {
  auto it = bitmapFonts_.find(fntFile);
  if (it != bitmapFonts_.end()) return it->second;
  auto font = BitmapFont::load(fntFile);
  bitmapFonts_[fntFile] = font;
  return font;
}

TTF_Font* MediaTextMeasurer::TrueTypeFonts::font(const TextStyle& style, float pixelSize) {
  if (!TTF_WasInit()) return nullptr;
  auto r = resolved.find(style.font);
  if (r == resolved.end()) {
    // A name with a font extension, or a TTF style, is searched for as given. If that finds
    // nothing, system styles and arial.ttf use the default font; other names keep an empty path,
    // remembered as a failure.
    std::string path;
    std::string lower = style.font;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    bool isFile = lower.size() > 4 && (lower.ends_with(".ttf") || lower.ends_with(".otf") || lower.ends_with(".ttc"));
    if (isFile || style.kind == FontKind::TTF) path = FileUtils::shared().fullPathForFilename(style.font);
    if (path.empty() && (style.kind == FontKind::System || lower == "arial.ttf")) path = kDefaultFontPath;
    if (path.empty()) log("Text: no font file \"%s\" along the search paths", style.font.c_str());
    r = resolved.emplace(style.font, path).first;
  }
  if (r->second.empty()) return nullptr;
  // NaN and absurd sizes would be undefined to round or make SDL2_ttf build enormous glyphs.
  int px = std::isfinite(pixelSize) ? static_cast<int>(std::lround(std::clamp(pixelSize, 1.0f, 1024.0f))) : 1;
  // Sizes that round alike share one open font: 23.6 and 24.2 both use 24.
  auto key = std::make_pair(r->second, px);
  auto it = open.find(key);
  if (it != open.end()) return it->second;
  TTF_Font* font = TTF_OpenFont(r->second.c_str(), px);
  if (!font) log("Text: font \"%s\" does not open (%s)", r->second.c_str(), TTF_GetError());
  open[key] = font;
  return font;
}

// usable tells a missing font from text that gives no lines, and lineHeightPx is set only when it
// is true. The style's maximum width is scaled to pixels first, since the fonts measure in pixels.
std::vector<TextLine> MediaTextMeasurer::layout(const std::string& text, const TextStyle& style, float& lineHeightPx,
                                                bool& usable) {
  const float scale = Director::getInstance()->getContentScaleFactor();
  const float maxPx = style.maxLineWidth * scale;
  usable = false;
  if (style.kind == FontKind::BMFont) {
    auto font = bitmapFont(style.font);
    if (!font) return {};
    usable = true;
    lineHeightPx = static_cast<float>(font->lineHeight());
    return wrapText(text, maxPx, [&](const std::string& s) { return font->lineWidth(s); });
  }
  TTF_Font* font = ttf_->font(style, style.fontSize * scale);
  if (!font) return {};
  usable = true;
  lineHeightPx = static_cast<float>(TTF_FontLineSkip(font));
  return wrapText(text, maxPx, [&](const std::string& s) {
    int w = 0, h = 0;
    if (s.empty() || TTF_SizeUTF8(font, s.c_str(), &w, &h) != 0) return 0.0f;
    return static_cast<float>(w);
  });
}

Size MediaTextMeasurer::measure(const std::string& text, const TextStyle& style) {
  if (text.empty()) return {0, 0};
  float lineHeight = 0;
  bool usable = false;
  auto lines = layout(text, style, lineHeight, usable);
  if (!usable) return estimate_.measure(text, style);
  float widest = 0;
  for (auto& l : lines) widest = std::max(widest, l.width);
  const float scale = Director::getInstance()->getContentScaleFactor();
  return {std::ceil(widest) / scale, lineHeight * static_cast<float>(lines.size()) / scale};
}

std::unique_ptr<Pixels> MediaTextMeasurer::rasterise(const std::string& text, const TextStyle& style) {
  float lineHeight = 0;
  bool usable = false;
  auto lines = layout(text, style, lineHeight, usable);
  if (!usable || lines.empty()) return nullptr;
  float widest = 0;
  for (auto& l : lines) widest = std::max(widest, l.width);
  const float tall = lineHeight * static_cast<float>(lines.size());
  // The negated comparison also catches NaN. The limits on the sides keep the int casts in range,
  // and 64 Mi pixels of 4 bytes hold the buffer to about 256 MiB.
  if (!(widest < 65536 && tall < 65536) || static_cast<double>(widest) * tall > 64.0 * 1024 * 1024) {
    log("Text: a label of %gx%g pixels is too large to draw", static_cast<double>(widest), static_cast<double>(tall));
    return nullptr;
  }
  int w = std::max(1, static_cast<int>(std::ceil(widest)));
  int h = std::max(1, static_cast<int>(std::lround(tall)));
  auto out = std::make_unique<Pixels>(w, h);
  // With the widest line at 100 and this one at 60, Center starts at 20 and Right at 40.
  auto startX = [&](const TextLine& l) {
    switch (style.alignment) {
      case TextHAlignment::Center: return static_cast<int>(std::lround((widest - l.width) / 2));
      case TextHAlignment::Right: return static_cast<int>(std::lround(widest - l.width));
      default: return 0;
    }
  };
  if (style.kind == FontKind::BMFont) {
    // Not null: layout has just taken this font from the same cache.
    auto font = bitmapFont(style.font);
    for (size_t n = 0; n < lines.size(); ++n) {
      // 64 bits: advances and kernings of up to ±0x10FFFF each add up past int on long lines.
      int64_t pen = startX(lines[n]);
      const int64_t top = static_cast<int64_t>(n) * font->lineHeight();
      uint32_t prev = 0;
      const std::string& s = lines[n].text;
      for (size_t i = 0; i < s.size();) {
        uint32_t cp = nextCodepoint(s, i);
        const BitmapGlyph* g = font->glyph(cp);
        if (!g) continue;
        // Kerning moves the pen before the glyph is placed; the glyph's offsets shift only its
        // picture, not the pen.
        if (prev) pen += font->kerning(prev, cp);
        if (const Pixels* page = font->page(g->page))
          blendOver(*out, *page, g->x, g->y, g->width, g->height, pen + g->xoffset, top + g->yoffset);
        pen += g->xadvance;
        prev = cp;
      }
    }
    return out;
  }
  // Same style and size as in layout, so this is the font the lines were measured with, already
  // open.
  TTF_Font* font = ttf_->font(style, style.fontSize * Director::getInstance()->getContentScaleFactor());
  for (size_t n = 0; n < lines.size(); ++n) {
    // An empty line draws nothing but keeps its height, since the row comes from n.
    if (lines[n].text.empty()) continue;
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, lines[n].text.c_str(), SDL_Color{255, 255, 255, 255});
    Pixels line;
    bool ok = detail::pixelsFromSurface(rendered, line);
    if (rendered) SDL_FreeSurface(rendered);
    // A line that cannot be converted leaves its row blank; the others are still drawn.
    if (!ok) continue;
    blendOver(*out, line, 0, 0, line.width, line.height, startX(lines[n]), std::lround(lineHeight * static_cast<float>(n)));
  }
  return out;
}

// Skips the work while the store is not drawing, unless alwaysRender_ is set; measure is
// unaffected by either.
Texture2D* MediaTextMeasurer::render(const std::string& text, const TextStyle& style) {
  if (!alwaysRender_ && !TextureStore::shared().isDrawing()) return nullptr;
  auto pixels = rasterise(text, style);
  if (!pixels) return nullptr;
  return TextureStore::shared().adopt("(text)", std::move(*pixels), "");
}

}  // namespace engine::media
