#pragma once
// Scene: the root of a tree the director runs. Layer: a plain container the size of the
// design resolution. LayerColor: a layer filled with one colour. Layers and scenes use
// anchor (0, 0) and honour any other anchor given to them.
#include "platform/node.h"

namespace engine {

class Scene : public Node {
 public:
  static Scene* create();
  bool init() override;
  const char* getKind() const override { return "Scene"; }
};

class Layer : public Node {
 public:
  static Layer* create();
  bool init() override;
  const char* getKind() const override { return "Layer"; }
};

class LayerColor : public Layer {
 public:
  static LayerColor* create(const Color4B& color);
  static LayerColor* create(const Color4B& color, float width, float height);
  bool init() override;
  bool init(const Color4B& color, float width, float height);
  const char* getKind() const override { return "LayerColor"; }
  void describe(Json::Value& out) const override;
  void setBlendFunc(const BlendFunc& blend) { blend_ = blend; }
  const BlendFunc& getBlendFunc() const { return blend_; }
  void draw(DrawList& list, const AffineTransform& world) override;

 private:
  BlendFunc blend_ = BlendFunc::alphaNonPremultiplied();
};

}  // namespace engine
