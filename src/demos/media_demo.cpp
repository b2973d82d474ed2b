/*
 * Builds one scene that exercises pictures, text, particles, a skeleton, drawn shapes and sound
 * together. Everything hangs from a single 1920x1080 canvas layer, whose coordinates position the
 * parts. Sprites are added only if they could be created, so a missing picture leaves a gap and
 * not a crash. Motion comes from endlessly repeated actions, and a timer on the canvas plays the
 * click.
 */
#include "demos/media_demo.h"

#include "platform/actions.h"
#include "platform/director.h"
#include "platform/label.h"
#include "platform/log.h"
#include "platform/audio_engine.h"
#include "platform/media/particle_system.h"
#include "platform/media/skeleton.h"
#include "platform/misc_nodes.h"
#include "platform/progress_timer.h"
#include "platform/scene.h"
#include "platform/sprite.h"

namespace demos {

using namespace engine;

Scene* createMediaDemo() {
  Scene* scene = Scene::create();
  // The canvas layer every game scene uses.
  LayerColor* canvas = LayerColor::create({0, 0, 0, 0}, 1920, 1080);
  scene->addChild(canvas);

  if (Sprite* bg = Sprite::create("demo_bg.png")) {
    bg->setPosition(960, 540);
    // The negative order puts the background behind the other children, which use the default of
    // 0.
    canvas->addChild(bg, -1);
  }
  // Must run before the sprites below, which look their frames up by name in this cache.
  SpriteFrameCache::shared().addSpriteFramesWithFile("demo_frames.plist");

  // A row of coins, each turning at its own speed, and one spinning through the frames.
  for (int i = 0; i < 6; ++i) {
    std::string name = "demo_coin" + std::to_string(i + 1) + ".png";
    if (Sprite* coin = Sprite::createWithSpriteFrameName(name)) {
      // Six coins, 140 apart, stand at x = 260 to 960. One turn takes 2 seconds for the first and
      // 4.5 for the last.
      coin->setPosition(260 + 140 * i, 860);
      coin->runAction(RepeatForever::create(RotateBy::create(2.0f + i * 0.5f, 360)));
      canvas->addChild(coin);
    }
  }
  if (Sprite* spinner = Sprite::createWithSpriteFrameName("demo_coin1.png")) {
    spinner->setPosition(260, 700);
    spinner->setScale(1.5f);
    std::vector<std::string> names;
    for (int i = 1; i <= 6; ++i) names.push_back("demo_coin" + std::to_string(i) + ".png");
    // Six frames at 0.1 seconds each make one pass last 0.6 seconds.
    spinner->runAction(RepeatForever::create(Animate::create(Animation::createWithFrameNames(names, 0.1f))));
    canvas->addChild(spinner);
  }
  if (Sprite* banner = Sprite::createWithSpriteFrameName("demo_banner.png")) {
    banner->setPosition(1500, 880);
    canvas->addChild(banner);
  }
  if (Sprite* button = Sprite::createWithSpriteFrameName("demo_button.png")) {
    button->setPosition(1500, 760);
    button->setColor({255, 200, 120});
    // Grows to 1.1 and shrinks back to 1.0, so each 1.2 second cycle ends at the size where the
    // next begins.
    button->runAction(RepeatForever::create(Sequence::create({ScaleTo::create(0.6f, 1.1f), ScaleTo::create(0.6f, 1.0f)})));
    canvas->addChild(button);
    // The same frame, additive, over the button: it brightens.
    if (Sprite* glow = Sprite::createWithSpriteFrameName("demo_button.png")) {
      glow->setPosition(1500, 660);
      glow->setBlendFunc(BlendFunc::additive());
      glow->setOpacity(160);
      canvas->addChild(glow);
    }
  }

  Label* title = Label::createWithBMFont("fnt_demo.fnt", "MZO 12,345,678");
  title->setPosition(960, 1000);
  canvas->addChild(title);

  Label* ttf = Label::createWithTTF("TrueType text in arial.ttf, wrapped at 520 points of width.", "arial.ttf", 36);
  // Without a maximum width the text would stay on one line; centring then applies to each wrapped
  // line.
  ttf->setMaxLineWidth(520);
  ttf->setAlignment(TextHAlignment::Center);
  ttf->setPosition(960, 780);
  ttf->setTextColor({255, 240, 160, 255});
  canvas->addChild(ttf);

  Label* system = Label::createWithSystemFont("System font Arial", "Arial", 30);
  system->setPosition(960, 660);
  canvas->addChild(system);

  // Particles under a clipping rectangle: the stars stop at its edges.
  ClippingRectangleNode* clip = ClippingRectangleNode::create({0, 0, 600, 360});
  // Children of the clip use its own coordinates, so the emitter at (300, 180) sits in the middle
  // of the 600x360 area.
  clip->setPosition(160, 120);
  canvas->addChild(clip);
  LayerColor* clipBg = LayerColor::create({40, 20, 60, 255}, 600, 360);
  clip->addChild(clipBg);
  ParticleSystem* stars = ParticleSystem::create("psx_demo_stars.plist");
  stars->setPosition(300, 180);
  clip->addChild(stars);

  SkeletonAnimation* skeleton = SkeletonAnimation::createWithFile("demo_skeleton.json", "demo_skeleton.atlas");
  skeleton->setPosition(1300, 400);
  skeleton->setAnimation(0, "animation", false);
  // The listener is stored in the skeleton it points to, so the raw pointer is valid whenever the
  // listener is called. A shared owner here would keep the skeleton alive through itself.
  skeleton->setEndListener([skeleton](const std::string&) { skeleton->setAnimation(0, "idle", true); });
  canvas->addChild(skeleton);

  if (Sprite* card = Sprite::create("demo_card.png")) {
    // The card is not added to the canvas; it only supplies the picture that the timer reveals.
    ProgressTimer* timer = ProgressTimer::create(card);
    timer->setType(ProgressTimer::Type::Radial);
    timer->setPosition(960, 360);
    // A 2 second sweep and a 0.3 second hold, after which the next sweep starts again from 0.
    timer->runAction(RepeatForever::create(Sequence::create({ProgressFromTo::create(2.0f, 0, 100), DelayTime::create(0.3f)})));
    canvas->addChild(timer);
  }

  DrawNode* lines = DrawNode::create();
  // The bar is 320x40 and centred on x = 960, the middle of the canvas; the line under it reaches
  // 20 further on each side.
  lines->drawSolidRect({800, 560}, {1120, 600}, {0.2f, 0.6f, 1.0f, 0.8f});
  lines->drawSegment({780, 540}, {1140, 540}, 3, {1, 1, 1, 1});
  lines->drawDot({960, 180}, 24, {1, 0.3f, 0.3f, 1});
  canvas->addChild(lines);

  SimpleAudioEngine* audio = SimpleAudioEngine::getInstance();
  // Loaded ahead so that the first click does not have to wait for the file.
  audio->preloadEffect("demo_click");
  audio->playBackgroundMusic("demo_music", true);
  // The timer belongs to the canvas, so the clicks end with the scene and need no separate stop.
  // The key "click" names it for unscheduling.
  canvas->schedule([](float) { SimpleAudioEngine::getInstance()->playEffect("demo_click"); }, 1.0f, "click");
  return scene;
}

}  // namespace demos
