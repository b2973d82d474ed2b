/*
 * Builds an interactive scene from drawn shapes, labels, actions and a menu. A 1920x1080 root
 * layer is centred in the window and holds everything but the background, so child positions are
 * canvas coordinates. Tapping play raises a counter, updates its label and shakes the star;
 * releasing the back key writes to the same label. Nodes carry names so that they can be found
 * from outside.
 */
#include "demos/runtime_demo.h"

#include <string>

#include "platform/actions.h"
#include "platform/director.h"
#include "platform/event_dispatcher.h"
#include "platform/label.h"
#include "platform/menu.h"
#include "platform/misc_nodes.h"
#include "platform/progress_timer.h"
#include "platform/scene.h"
#include "platform/sprite.h"

namespace demos {

using namespace engine;

namespace {
// Registers names with sizes only, so sprites can be created and laid out without the files. The
// star is a 96x96 part of the 256x256 sheet. Must run before any sprite asks for these names.
void registerDemoPictures() {
  auto& textures = TextureCache::shared();
  textures.registerTexture("demo/bar.png", {600, 30});
  textures.registerTexture("demo/sheet.png", {256, 256});
  SpriteFrameCache::shared().registerFrame("demo/star.png", "demo/sheet.png", {0, 0, 96, 96});
}
}  // namespace

Scene* createRuntimeDemo() {
  registerDemoPictures();
  Scene* scene = Scene::create();
  scene->setName("demo");
  Size win = Director::getInstance()->getWinSize();
  // Half the difference between window and canvas: a 2400x1080 window gives (240, 0). A smaller
  // window gives a negative offset and cuts both sides equally.
  Vec2 canvas((win.width - 1920) / 2, (win.height - 1080) / 2);

  LayerColor* background = LayerColor::create({20, 30, 60, 255});
  background->setName("background");
  scene->addChild(background, -1);

  Layer* root = Layer::create();
  root->setName("canvas");
  root->setContentSize({1920, 1080});
  root->setPosition(canvas);
  scene->addChild(root);

  Label* title = Label::createWithSystemFont("mzo engine demo", "Arial", 64);
  title->setName("title");
  title->setPosition(960, 980);
  root->addChild(title);

  Label* counter = Label::createWithSystemFont("taps: 0", "Arial", 40);
  counter->setName("counter");
  counter->setPosition(960, 420);
  root->addChild(counter);

  // Drawn shapes and colour layers show without any picture files; the sprites show once
  // real pictures stand behind their names.
  DrawNode* ball = DrawNode::create();
  ball->setName("ball");
  // A draw node has no size of its own. With 64x64 and a middle anchor, the position means the
  // centre of the circle, whose radius 32 fills the box.
  ball->setContentSize({64, 64});
  ball->setAnchorPoint({0.5f, 0.5f});
  ball->drawDot({32, 32}, 32, {0.95f, 0.75f, 0.2f, 1});
  ball->setPosition(300, 700);
  // Moves from x = 300 to 1620 and back. The two relative moves cancel out, so the ball does not
  // drift over many repeats.
  ball->runAction(RepeatForever::create(Sequence::create(
      {EaseSineInOut::create(MoveBy::create(1.0f, {1320, 0})), EaseSineInOut::create(MoveBy::create(1.0f, {-1320, 0}))})));
  root->addChild(ball);

  Sprite* star = Sprite::createWithSpriteFrameName("demo/star.png");
  star->setName("star");
  star->setPosition(960, 700);
  star->runAction(RepeatForever::create(RotateBy::create(2.0f, 360)));
  root->addChild(star);

  LayerColor* track = LayerColor::create({50, 60, 90, 255}, 600, 30);
  track->setName("track");
  track->setAnchorPoint({0.5f, 0.5f});
  // Same size and centre as the progress bar added after it, which therefore covers the track as
  // it fills.
  track->setPosition(960, 520);
  root->addChild(track);
  Sprite* barPicture = Sprite::create("demo/bar.png");
  ProgressTimer* bar = ProgressTimer::create(barPicture);
  bar->setName("progress");
  bar->setType(ProgressTimer::Type::Bar);
  // With the midpoint at the left edge and change only along x, the bar grows from left to right
  // at full height.
  bar->setMidpoint({0, 0.5f});
  bar->setBarChangeRate({1, 0});
  bar->setPosition(960, 520);
  bar->runAction(RepeatForever::create(Sequence::create({ProgressFromTo::create(2.0f, 0, 100), DelayTime::create(0.5f)})));
  root->addChild(bar);

  // On the heap because the tap handler runs long after this function has returned.
  int* taps = new int(0);
  // The scene owns the counter through its user object, freed with the scene.
  struct Counter : Ref {
    int* value;
    explicit Counter(int* v) : value(v) {}
    ~Counter() override { delete value; }
  };
  auto* holder = new Counter(taps);
  scene->setUserObject(holder);
  // Setting the user object made the scene retain the holder; giving up the creating reference
  // leaves the scene as its only owner. Without this release the counter would leak.
  holder->release();

  // The handler copies raw pointers. The label and star are in the scene and the scene owns the
  // counter, so they stay valid while the button can be tapped.
  auto* play = MenuItemSprite::create(LayerColor::create({60, 160, 90, 255}, 240, 80),
                                      LayerColor::create({30, 90, 50, 255}, 240, 80), [=](Ref*) {
                                        ++*taps;
                                        counter->setString("taps: " + std::to_string(*taps));
                                        star->runAction(Shake::create(0.3f, 5, 5, 0.03f));
                                      });
  play->setName("play");
  play->setPosition(960, 300);
  Label* playText = Label::createWithSystemFont("PLAY", "Arial", 40);
  // The middle of the 240x80 button, in the button's own coordinates.
  playText->setPosition(120, 40);
  play->addChild(playText);

  // Builds one state of the toggle: the given colour at rest and grey while pressed. It has no
  // callback because the surrounding toggle handles the tap.
  auto toggleState = [](const Color4B& color) {
    return MenuItemSprite::create(LayerColor::create(color, 120, 60), LayerColor::create({90, 90, 90, 255}, 120, 60), nullptr);
  };
  auto* sound = MenuItemToggle::createWithCallback([](Ref*) {}, {toggleState({80, 200, 120, 255}), toggleState({150, 60, 60, 255})});
  sound->setName("sound");
  sound->setPosition(960, 150);

  Menu* menu = Menu::create({play, sound});
  menu->setName("menu");
  // At the origin, the menu's item positions equal canvas positions.
  menu->setPosition(0, 0);
  root->addChild(menu);

  auto* keys = EventListenerKeyboard::create();
  keys->onKeyReleased = [counter](int code, Event*) {
    if (code == kKeyBack) counter->setString("back pressed");
  };
  // Tying the listener to the scene removes it along with the scene, so the captured label is not
  // used after it is freed.
  Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, scene);
  return scene;
}

}  // namespace demos
