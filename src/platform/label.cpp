/*
 * Turns text into a node with a size and a texture, both supplied by a process-wide measurer.
 * Changes to the text or its style go through relayout, which updates the content size at once and
 * only marks the texture as stale. The texture is made later, when a visible label is visited, and
 * draw then adds one tinted quad. A generation number tells labels that the measurer was replaced,
 * so that size and texture come from the same one.
 */
#include "platform/label.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <json/value.h>

#include "platform/director.h"
#include "platform/renderer.h"
#include "platform/texture.h"

namespace engine {

namespace {
std::shared_ptr<TextMeasurer>& measurerSlot() {
  static std::shared_ptr<TextMeasurer> slot = std::make_shared<EstimatingTextMeasurer>();
  return slot;
}

// Bumped by every setTextMeasurer, so labels can tell the measurer they used has gone.
unsigned& measurerGeneration() {
  static unsigned generation = 1;
  return generation;
}

// Counts UTF-8 characters by skipping continuation bytes, which have the top bits 10. A two-byte
// letter counts as one, but a letter followed by a combining mark counts as two.
size_t codepoints(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}
}  // namespace

// Adds up lines at 0.6 and 1.2 times the font size. At size 10, "ab\ncde" has a widest line of 3 ×
// 6 = 18 and two lines of 12, so the result is 18 by 24.
Size EstimatingTextMeasurer::measure(const std::string& text, const TextStyle& style) {
  const float size = style.kind == FontKind::BMFont ? kBitmapFontSize : style.fontSize;
  const float charWidth = 0.6f * size, lineHeight = 1.2f * size;
  if (text.empty()) return {0, 0};
  float widest = 0;
  int lines = 0;
  size_t start = 0;
  // The test includes text.size() so that a trailing newline adds an empty last line: "a\n"
  // measures two lines high.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    float width = static_cast<float>(codepoints(line)) * charWidth;
    if (style.maxLineWidth > 0 && width > style.maxLineWidth) {
      // Greedy word wrap; a word longer than the line is broken where it overflows.
      float current = 0;
      int wrapped = 1;
      size_t pos = 0;
      while (pos < line.size()) {
        size_t space = line.find(' ', pos);
        if (space == std::string::npos) space = line.size();
        float word = static_cast<float>(codepoints(line.substr(pos, space - pos))) * charWidth;
        // The space before a word counts only when the line already holds something. At size 10
        // and a limit of 30, "aaa bbb cc" needs 18 + 6 + 18 = 42 for the second word and 18 + 6 +
        // 12 = 36 for the third, so it takes three lines.
        float need = current > 0 ? current + charWidth + word : word;
        if (need <= style.maxLineWidth || current == 0) {
          current = need;
          if (current > style.maxLineWidth) {
            // A word longer than the line fills whole lines; counted, not looped, so a
            // vanishing width cannot stall.
            double extra = std::min(std::ceil(static_cast<double>(current) / style.maxLineWidth) - 1, 1e6);
            wrapped += static_cast<int>(extra);
            current -= static_cast<float>(extra) * style.maxLineWidth;
          }
        } else {
          ++wrapped;
          current = word;
        }
        pos = space + 1;
      }
      lines += wrapped;
      // A wrapped line reports the full limit as its width, even if its pieces are all shorter.
      widest = std::max(widest, style.maxLineWidth);
    } else {
      lines += 1;
      widest = std::max(widest, width);
    }
    start = end + 1;
  }
  return {widest, static_cast<float>(lines) * lineHeight};
}

Label* Label::createWithSystemFont(const std::string& text, const std::string& font, float size) {
  TextStyle style;
  style.kind = FontKind::System;
  style.font = font;
  style.fontSize = size;
  return createAutoreleased<Label>(text, style);
}

Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float size) {
  TextStyle style;
  style.kind = FontKind::TTF;
  style.font = fontFile;
  style.fontSize = size;
  return createAutoreleased<Label>(text, style);
}

Label* Label::createWithBMFont(const std::string& fntFile, const std::string& text) {
  TextStyle style;
  style.kind = FontKind::BMFont;
  style.font = fntFile;
  return createAutoreleased<Label>(text, style);
}

bool Label::init() { return init("", TextStyle()); }

bool Label::init(const std::string& text, const TextStyle& style) {
  setAnchorPoint({0.5f, 0.5f});
  text_ = text;
  style_ = style;
  relayout();
  return true;
}

Label::~Label() {
  if (texture_) texture_->release();
}

void Label::describe(Json::Value& out) const {
  out["text"] = text_;
  out["font"] = style_.font;
  if (style_.kind != FontKind::BMFont) out["fontSize"] = style_.fontSize;
}

void Label::setString(const std::string& text) {
  // Setting the same text again keeps the present texture, so callers may do it each frame at
  // little cost.
  if (text == text_) return;
  text_ = text;
  relayout();
}

void Label::setSystemFontSize(float size) {
  style_.fontSize = size;
  relayout();
}

void Label::setSystemFontName(const std::string& font) {
  style_.font = font;
  relayout();
}

void Label::setMaxLineWidth(float width) {
  // A negative width becomes 0, which turns wrapping off.
  style_.maxLineWidth = std::max(0.0f, width);
  relayout();
}

void Label::setAlignment(TextHAlignment alignment) {
  style_.alignment = alignment;
  relayout();
}

void Label::setTextMeasurer(std::shared_ptr<TextMeasurer> measurer) {
  measurerSlot() = measurer ? std::move(measurer) : std::make_shared<EstimatingTextMeasurer>();
  ++measurerGeneration();
}

TextMeasurer& Label::getTextMeasurer() { return *measurerSlot(); }

void Label::relayout() {
  measuredGeneration_ = measurerGeneration();
  setContentSize(getTextMeasurer().measure(text_, style_));
  dirty_ = true;
}

void Label::renderTexture() {
  // Cleared before the attempt, whatever its outcome. If no texture results, the two tried fields
  // decide in visit when to ask again.
  dirty_ = false;
  triedGeneration_ = measurerGeneration();
  triedRenderer_ = Director::getInstance()->getRenderer();
  Texture2D* texture = text_.empty() ? nullptr : getTextMeasurer().render(text_, style_);
  // Retained before the old one is released, because a caching measurer may return the same
  // texture, and releasing first could destroy it.
  if (texture) texture->retain();
  if (texture_) texture_->release();
  texture_ = texture;
}

void Label::visit(DrawList& list, const AffineTransform& parentWorld) {
  if (isVisible()) {
    const unsigned generation = measurerGeneration();
    // Laid out before a renderer (or a measurer that renders) was there: try again once
    // either has changed since the last attempt.
    const bool retry = !texture_ && !text_.empty() &&
                       (triedGeneration_ != generation || triedRenderer_ != Director::getInstance()->getRenderer());
    if (dirty_ || retry) {
      // Has to come before renderTexture: relayout sets dirty_ again, and renderTexture clears it.
      if (measuredGeneration_ != generation) relayout();  // size and texture from one measurer
      renderTexture();
    }
  }
  Node::visit(list, parentWorld);
}

void Label::draw(DrawList& list, const AffineTransform& world) {
  if (!texture_ || getDisplayedOpacity() == 0) return;
  const Color3B& c = getDisplayedColor();
  TexturedQuad q;
  q.texture = texture_;
  // The whole texture is stretched over the content size, so a texture with more pixels than the
  // label has units still fills the same box.
  q.textureRect = {{0, 0}, texture_->getPixelSize()};
  q.quad = {0, 0, getContentSize().width, getContentSize().height};
  q.transform = world;
  // Products of two bytes are computed as int, then divided by 255 and truncated: 200 with 128
  // gives 100, and 255 leaves the other factor unchanged.
  q.color = {static_cast<uint8_t>(c.r * textColor_.r / 255), static_cast<uint8_t>(c.g * textColor_.g / 255),
             static_cast<uint8_t>(c.b * textColor_.b / 255),
             static_cast<uint8_t>(getDisplayedOpacity() * textColor_.a / 255)};
  q.blend = BlendFunc::alphaPremultiplied();
  list.add(q);
}

}  // namespace engine
