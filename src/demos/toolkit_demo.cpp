/*
 * Builds small scenes that each show one piece of the UI toolkit, chosen by name.
 * createToolkitDemo maps the name to a builder, and each builder starts from sceneWithCanvas,
 * which supplies the scene and the layer the content goes on. Pictures are announced through
 * picture() before any sprite uses them, so a run without a loader still gets sizes. When an
 * optional piece cannot be created, the builder returns the scene without it, not null.
 */
#include "demos/toolkit_demo.h"

#include "ui/util.h"
#include "platform/actions.h"
#include "platform/director.h"
#include "platform/label.h"
#include "platform/misc_nodes.h"
#include "platform/scene.h"
#include "platform/sprite.h"
#include "platform/texture.h"
#include "ui/bmfont_ex.h"
#include "ui/dialog_interface.h"
#include "ui/flight_paths.h"
#include "ui/money_rain.h"
#include "ui/toast.h"

using namespace engine;
using namespace ui;

namespace demos {

namespace {

// Headless runs have no picture loader: give the placeholder art's names their sizes.
void picture(const std::string& name, float w, float h) {
  // A name that is already registered keeps its size, so several scenes can announce the same
  // picture.
  auto& textures = TextureCache::shared();
  if (!textures.getLoader() && !textures.getTextureForKey(name)) textures.registerTexture(name, {w, h});
}

// The scene with its transparent canvas layer over a background picture.
Scene* sceneWithCanvas(const std::string& name, Layer*& canvas) {
  // Must come before Sprite::create below, which needs the picture's size when there is no loader.
  picture("game_bg1.png", 1920, 1080);
  Scene* scene = Scene::create();
  scene->setName(name);
  canvas = LayerColor::create({0, 0, 0, 0}, 1920, 1080);
  canvas->setName("canvas");
  canvas->setPosition(Util::offsetX(), Util::offsetY());
  scene->addChild(canvas);
  if (Sprite* bg = Sprite::create("game_bg1.png")) {
    bg->setPosition(960, 540);
    // Order -1 keeps the background beneath whatever a builder later adds to the canvas at the
    // default order.
    canvas->addChild(bg, -1);
  }
  return scene;
}

// The content callback fills the dialog with a panel; the close button is added afterwards because
// its handler needs the finished dialog. The label under the dialog gives the modal layer
// something to cover.
Scene* dialogScene() {
  picture("img_reward_bg.png", 1000, 700);
  picture("btn_addbet.png", 110, 110);
  Layer* canvas = nullptr;
  Scene* scene = sceneWithCanvas("ui_dialog", canvas);
  Label* below = Label::createWithSystemFont("below the dialog", "Arial", 48);
  below->setPosition(960, 120);
  canvas->addChild(below);
  DialogInterface* dialog = DialogInterface::create([](Layer* content) {
    Sprite* panel = Sprite::create("img_reward_bg.png");
    if (!panel) return;
    panel->setName("panel");
    panel->setPosition(960, 540);
    content->addChild(panel);
    Label* title = Label::createWithSystemFont("Dialog", "Arial", 64);
    // Panel coordinates, not canvas ones: 500 is half of the placeholder's width of 1000.
    title->setPosition(500, 600);
    panel->addChild(title);
  });
  if (!dialog) return scene;
  dialog->setName("dialog");
  // A plain pointer despite its name: it keeps nothing alive. The button that uses it sits inside
  // the dialog's own content.
  DialogInterface* weak = dialog;
  if (Sprite* close = Util::cretaeMenuCustom("btn_addbet.png", [weak](Node*) {
        Util::playEffect("sfx/button");
        weak->_dimiss();
      }, 1.5f, dialog->getModal())) {
    close->setName("close");
    // With the 1000 by 700 panel centred on (960, 540), its edges are at 1460 and 890, so the
    // button sits 60 units in from both.
    close->setPosition(1400, 830);
    dialog->getContent()->addChild(close);
  }
  canvas->addChild(dialog, DialogInterface::kZOrder);
  return scene;
}

Scene* toastScene() {
  Layer* canvas = nullptr;
  Scene* scene = sceneWithCanvas("ui_toast", canvas);
  // Run as an action so that the toast is asked for once the scene is running, not while it is
  // still being built.
  scene->runAction(CallFunc::create([] { CCToast::show("Not enough coins!", 2.5f); }));
  return scene;
}

Scene* countScene() {
  Layer* canvas = nullptr;
  Scene* scene = sceneWithCanvas("ui_count", canvas);
  CCBMFontEx* label = CCBMFontEx::create(0, "fnt_demo.fnt", true);
  if (!label) return scene;
  label->setName("count");
  label->setPosition(960, 300);
  label->setScale(2);
  canvas->addChild(label);
  label->update2Value(1000000, true);
  return scene;
}

// The mapped path as a thin polyline, so a screenshot shows where the flights go.
void drawPath(DrawNode* draw, const FlightPath& path, Vec2 from, Vec2 to, const Color4F& color) {
  // Each segment is a cubic Bezier curve that starts where the previous one ended, which is why
  // the end position is carried over in "at". Sixteen straight pieces approximate it. At i = 8, t
  // is 0.5 and the four weights are 0.125, 0.375, 0.375 and 0.125, which add up to 1.
  Vec2 at = from;
  for (const auto& seg : mapFlightPath(path, from, to)) {
    Vec2 prev = at;
    for (int i = 1; i <= 16; ++i) {
      float t = i / 16.0f, u = 1 - t;
      Vec2 p = at * (u * u * u) + seg.controlPoint1 * (3 * u * u * t) + seg.controlPoint2 * (3 * u * t * t) +
               seg.endPosition * (t * t * t);
      draw->drawSegment(prev, p, 2, color);
      prev = p;
    }
    at = seg.endPosition;
  }
}

Scene* flightScene() {
  picture("cg_type0.png", 90, 90);
  picture("cg_type2.png", 90, 90);
  Layer* canvas = nullptr;
  Scene* scene = sceneWithCanvas("ui_flight", canvas);
  FlightPath coins = coinsPath(), gems = gemsPath();
  DrawNode* paths = DrawNode::create();
  paths->setName("paths");
  drawPath(paths, coins, coins.start, coins.end, {1, 0.85f, 0.2f, 0.6f});
  drawPath(paths, gems, gems.start, gems.end, {0.3f, 0.8f, 1, 0.6f});
  canvas->addChild(paths);
  Node* flights = Node::create();
  flights->setName("flights");
  canvas->addChild(flights);
  // A coin and a gem leave every 0.25 s, so a screenshot catches the whole path at once.
  flights->runAction(RepeatForever::create(Sequence::create({
      CallFunc::create([flights, coins, gems] {
        if (Sprite* coin = Sprite::create("cg_type0.png")) {
          coin->setPosition(coins.start);
          flights->addChild(coin);
          coin->runAction(Util::flyPathCoins(coins.start, coins.end));
        }
        if (Sprite* gem = Sprite::create("cg_type2.png")) {
          gem->setPosition(gems.start);
          flights->addChild(gem);
          gem->runAction(Util::flyPathGems(gems.start, gems.end));
        }
      }),
      DelayTime::create(0.25f),
  })));
  return scene;
}

Scene* rainScene() {
  Layer* canvas = nullptr;
  Scene* scene = sceneWithCanvas("ui_rain", canvas);
  if (MoneyRain* rain = MoneyRain::create()) {
    rain->setName("money_rain");
    canvas->addChild(rain);
  }
  return scene;
}

}  // namespace

// Keep this list in step with the comparisons in createToolkitDemo: a name listed only here would
// yield a null scene.
std::vector<std::string> toolkitDemoNames() { return {"ui_dialog", "ui_toast", "ui_count", "ui_flight", "ui_rain"}; }

Scene* createToolkitDemo(const std::string& name) {
  if (name == "ui_dialog") return dialogScene();
  if (name == "ui_toast") return toastScene();
  if (name == "ui_count") return countScene();
  if (name == "ui_flight") return flightScene();
  if (name == "ui_rain") return rainScene();
  return nullptr;
}

}  // namespace demos
