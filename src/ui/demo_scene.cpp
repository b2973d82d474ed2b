/*
 * Builds four small scenes that show the toolkit's dialog, toast, counting label and coin flights,
 * and registers them by name for automation. Each builder starts from sceneWithCanvas(), which
 * supplies the scene, a canvas layer shifted by the Util offsets and a background, and then adds
 * its own nodes to the canvas or an action to the scene. Art is registered by name and size before
 * the sprites that use it are created, so the scenes can also be laid out without a picture
 * loader.
 */
#include "ui/demo_scene.h"

#include "data/util.h"
#include "platform/actions.h"
#include "platform/automation/shell.h"
#include "platform/director.h"
#include "platform/label.h"
#include "platform/scene.h"
#include "platform/sprite.h"
#include "platform/texture.h"
#include "ui/bmfont_ex.h"
#include "ui/dialog_interface.h"
#include "ui/money_rain.h"
#include "ui/toast.h"

using namespace engine;

namespace ui {

namespace {

// Headless runs have no picture loader: give the placeholder art's names their sizes.
void picture(const std::string& name, float w, float h) {
  // Does nothing when a loader exists or the name is already known, so repeated scene creation
  // does not register a texture twice.
  auto& textures = TextureCache::shared();
  if (!textures.getLoader() && !textures.getTextureForKey(name)) textures.registerTexture(name, {w, h});
}

void coinFrames() {
  auto& frames = SpriteFrameCache::shared();
  // The first coin frame stands for the whole set: once it is known, nothing is registered again.
  if (frames.getSpriteFrameByName("demo_coin1.png")) return;
  if (TextureCache::shared().getLoader() && frames.addSpriteFramesWithFile("demo_frames.plist")) return;
  picture("demo_frames.png", 576, 96);
  // Six 96-pixel cells side by side fill the 576-pixel sheet; frame 4, for example, starts at x =
  // 288.
  for (int i = 1; i <= 6; ++i)
    frames.registerFrame("demo_coin" + std::to_string(i) + ".png", "demo_frames.png", {96.0f * (i - 1), 0, 96, 96});
}

// The scene with its transparent canvas layer over a background picture.
Scene* sceneWithCanvas(const std::string& name, Layer*& canvas) {
  // Must come before Sprite::create() below, which looks the picture up by this name.
  picture("game_bg1.png", 1920, 1080);
  Scene* scene = Scene::create();
  scene->setName(name);
  canvas = LayerColor::create({0, 0, 0, 0}, 1920, 1080);
  canvas->setName("canvas");
  canvas->setPosition(Util::offsetX(), Util::offsetY());
  scene->addChild(canvas);
  // Without the picture the scene is still returned, with an empty canvas. Order -1 keeps the
  // background beneath children added at the default order.
  if (Sprite* bg = Sprite::create("game_bg1.png")) {
    bg->setPosition(960, 540);
    canvas->addChild(bg, -1);
  }
  return scene;
}

Scene* dialogScene() {
  picture("img_reward_bg.png", 1000, 700);
  picture("btn_addbet.png", 110, 110);
  Layer* canvas = nullptr;
  Scene* scene = sceneWithCanvas("ui_dialog", canvas);
  Label* below = Label::createWithSystemFont("below the dialog", "Arial", 48);
  below->setPosition(960, 120);
  canvas->addChild(below);
  // This hook runs inside create(), because init() calls layout(). The dialog pointer does not
  // exist for the caller yet, so the close button, which needs both the dialog and its modal, is
  // added afterwards.
  DialogInterface* dialog = DialogInterface::create([](Layer* content) {
    Sprite* panel = Sprite::create("img_reward_bg.png");
    if (!panel) return;
    panel->setName("panel");
    panel->setPosition(960, 540);
    content->addChild(panel);
    Label* title = Label::createWithSystemFont("Dialog", "Arial", 64);
    // Relative to the panel: 500 is the middle of its registered width of 1000.
    title->setPosition(500, 600);
    panel->addChild(title);
  });
  if (!dialog) return scene;
  dialog->setName("dialog");
  // A plain pointer that does not retain the dialog. The button holding the callback is placed in
  // that dialog's own content.
  DialogInterface* weak = dialog;
  if (Sprite* close = Util::cretaeMenuCustom("btn_addbet.png", [weak](Node*) { weak->_dimiss(); }, 1.5f, dialog->getModal())) {
    close->setName("close");
    close->setPosition(1400, 830);
    dialog->getContent()->addChild(close);
  }
  canvas->addChild(dialog, DialogInterface::kZOrder);
  return scene;
}

Scene* toastScene() {
  Layer* canvas = nullptr;
  Scene* scene = sceneWithCanvas("ui_toast", canvas);
  // The toast is requested from an action on the scene, not during construction, when the caller
  // has not yet received the scene.
  scene->runAction(CallFunc::create([] { CCToast::show("Not enough coins!", 2.5f); }));
  return scene;
}

Scene* countScene() {
  Layer* canvas = nullptr;
  Scene* scene = sceneWithCanvas("ui_count", canvas);
  CCBMFontEx* label = CCBMFontEx::create(0, "fnt_demo.fnt", true);
  if (!label) return scene;
  label->setName("count");
  label->setPosition(960, 540);
  canvas->addChild(label);
  // A distance of 1000000 falls in the last plan: steps of 1111 for 2 s, then a jump to the full
  // amount.
  label->update2Value(1000000, true);
  return scene;
}

Scene* flightScene() {
  // Registers the frames first, since the sprites below are created by frame name.
  coinFrames();
  Layer* canvas = nullptr;
  Scene* scene = sceneWithCanvas("ui_flight", canvas);
  Node* flights = Node::create();
  flights->setName("flights");
  canvas->addChild(flights);
  // A coin and a gem leave every 0.25 s, so a screenshot catches the whole path at once.
  flights->runAction(RepeatForever::create(Sequence::create({
      CallFunc::create([flights] {
        // Heights are given as distances from the top of a 1080-high area: the coin starts at y =
        // 141 and ends at y = 1033.
        const float H = 1080;
        if (Sprite* coin = Sprite::createWithSpriteFrameName("demo_coin1.png")) {
          coin->setPosition(958, H - 939);
          flights->addChild(coin);
          coin->runAction(Util::flyPathCoins({958, H - 939}, {168, H - 47}));
        }
        // The gem is the fourth coin frame tinted light blue, so no separate picture is needed.
        if (Sprite* gem = Sprite::createWithSpriteFrameName("demo_coin4.png")) {
          gem->setPosition(958, H - 915);
          gem->setColor({120, 200, 255});
          flights->addChild(gem);
          gem->runAction(Util::flyPathGems({958, H - 915}, {1381, H - 41}));
        }
      }),
      DelayTime::create(0.25f),
  })));
  if (MoneyRain* rain = MoneyRain::create()) {
    rain->setName("money_rain");
    canvas->addChild(rain);
  }
  return scene;
}

}  // namespace

// Each name here needs a matching branch in createToolkitDemoScene(); without one, its automation
// entry would yield null.
std::vector<std::string> toolkitDemoSceneNames() { return {"ui_dialog", "ui_toast", "ui_count", "ui_flight"}; }

Scene* createToolkitDemoScene(const std::string& name) {
  if (name == "ui_dialog") return dialogScene();
  if (name == "ui_toast") return toastScene();
  if (name == "ui_count") return countScene();
  if (name == "ui_flight") return flightScene();
  return nullptr;
}

void registerToolkitDemoScenes() {
  // The factory lambda copies name, because the list is a temporary that ends with the loop. The
  // scene itself is built only when the factory is called.
  for (const auto& name : toolkitDemoSceneNames())
    registerAutomationScene(name, [name] { return createToolkitDemoScene(name); });
}

}  // namespace ui
