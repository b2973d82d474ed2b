/*
 * Builds the window-sized containers of the scene graph and a layer that fills its area with one
 * colour. Each create() goes through createAutoreleased(), so init() runs after construction and
 * the caller must retain the result or add it to a parent. The size is read from the Director
 * once, during creation.
 */
#include "platform/scene.h"

#include <json/value.h>

#include "platform/director.h"

namespace engine {

Scene* Scene::create() { return createAutoreleased<Scene>(); }

bool Scene::init() {
  setContentSize(Director::getInstance()->getWinSize());
  return true;
}

Layer* Layer::create() { return createAutoreleased<Layer>(); }

bool Layer::init() {
  setContentSize(Director::getInstance()->getWinSize());
  return true;
}

LayerColor* LayerColor::create(const Color4B& color) {
  Size s = Director::getInstance()->getWinSize();
  return createAutoreleased<LayerColor>(color, s.width, s.height);
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
  return createAutoreleased<LayerColor>(color, width, height);
}

// Without arguments the layer starts as transparent black, so draw() adds nothing until the
// opacity is raised.
bool LayerColor::init() { return init({0, 0, 0, 0}, Director::getInstance()->getWinSize().width, Director::getInstance()->getWinSize().height); }

bool LayerColor::init(const Color4B& color, float width, float height) {
  setContentSize({width, height});
  // Alpha goes into the node's opacity, so fades and cascading act on it separately from the tint.
  setColor({color.r, color.g, color.b});
  setOpacity(color.a);
  return true;
}

void LayerColor::describe(Json::Value& out) const {
  const Color3B& c = getDisplayedColor();
  out["color"] = Json::Value(Json::arrayValue);
  out["color"].append(c.r);
  out["color"].append(c.g);
  out["color"].append(c.b);
}

void LayerColor::draw(DrawList& list, const AffineTransform& world) {
  if (getDisplayedOpacity() == 0) return;
  const Color3B& c = getDisplayedColor();
  const Size& s = getContentSize();
  list.add(ColorQuad{{0, 0, s.width, s.height}, world, {c.r, c.g, c.b, getDisplayedOpacity()}, blend_});
}

}  // namespace engine
