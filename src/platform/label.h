#pragma once
// Text nodes. The content size comes from the text backend (TextMeasurer): the headless one
// estimates (0.6 × font size per character, 1.2 × font size per line, word wrap at the
// maximum line width); the media backend measures real fonts and renders a texture.
#include <memory>
#include <string>

#include "platform/node.h"

namespace engine {

class Texture2D;

enum class FontKind { System, TTF, BMFont };
enum class TextHAlignment { Left, Center, Right };

struct TextStyle {
  FontKind kind = FontKind::System;
  std::string font = "Arial";  // system font name, .ttf file or .fnt file
  float fontSize = 24;         // ignored for bitmap fonts (the file fixes it)
  float maxLineWidth = 0;      // 0: no wrapping
  TextHAlignment alignment = TextHAlignment::Left;
};

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  virtual Size measure(const std::string& text, const TextStyle& style) = 0;
  // A texture of the text (white, tinted by the label), or null when the backend draws none.
  // Return it autoreleased (or kept in a cache); the label retains it while it shows it.
  // A label left without one asks again only after the measurer or the director's renderer
  // changed, never every frame.
  virtual Texture2D* render(const std::string& text, const TextStyle& style) { return nullptr; }
};

// The headless estimate described above.
class EstimatingTextMeasurer : public TextMeasurer {
 public:
  Size measure(const std::string& text, const TextStyle& style) override;
  static constexpr float kBitmapFontSize = 32;
};

class Label : public Node {
 public:
  static Label* createWithSystemFont(const std::string& text, const std::string& font, float size);
  static Label* createWithTTF(const std::string& text, const std::string& fontFile, float size);
  static Label* createWithBMFont(const std::string& fntFile, const std::string& text);
  bool init() override;
  bool init(const std::string& text, const TextStyle& style);
  ~Label() override;
  const char* getKind() const override { return "Label"; }
  void describe(Json::Value& out) const override;

  void setString(const std::string& text);
  const std::string& getString() const { return text_; }
  void setSystemFontSize(float size);
  float getSystemFontSize() const { return style_.fontSize; }
  void setSystemFontName(const std::string& font);
  void setMaxLineWidth(float width);
  float getMaxLineWidth() const { return style_.maxLineWidth; }
  void setAlignment(TextHAlignment alignment);
  const TextStyle& getStyle() const { return style_; }
  // The text's own colour (multiplied with the node colour).
  void setTextColor(const Color4B& color) { textColor_ = color; }
  const Color4B& getTextColor() const { return textColor_; }

  // Process-wide; null restores the estimating measurer. Labels made afterwards use it;
  // labels already made that show no texture are measured and rendered again by it when next
  // drawn.
  static void setTextMeasurer(std::shared_ptr<TextMeasurer> measurer);
  static TextMeasurer& getTextMeasurer();

  void visit(DrawList& list, const AffineTransform& parentWorld) override;
  void draw(DrawList& list, const AffineTransform& world) override;

 private:
  void relayout();
  void renderTexture();
  std::string text_;
  TextStyle style_;
  Color4B textColor_{255, 255, 255, 255};
  Texture2D* texture_ = nullptr;  // retained
  bool dirty_ = true;
  // What the last render attempt had to work with (so a failed one is not repeated each frame).
  unsigned measuredGeneration_ = 0, triedGeneration_ = 0;
  const void* triedRenderer_ = nullptr;
};

}  // namespace engine
