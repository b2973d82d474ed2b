// The window loop and its input mapping, on the offscreen video driver.
#include <SDL.h>

#include "media_fixture.h"
#include "platform/backends/sdl/window.h"
#include "platform/event_dispatcher.h"
#include "platform/device.h"
#include "platform/scene.h"
#include "support/requires.h"

namespace mzo::testing {
namespace {

using engine::Director;

class WindowTest : public MediaTest {};

TEST_F(WindowTest, MouseIsOneTouchAndEscapeIsTheBackKey) {
  auto renderer = engine::sdl::createOffscreenRenderer(960, 540);
  MZO_REQUIRE(renderer, "offscreen video does not start here");
  Director* d = Director::getInstance();
  d->setDesignResolutionSize(1920, 1080, engine::ResolutionPolicy::ShowAll);
  d->setFrameSize(960, 540);
  engine::Scene* scene = engine::Scene::create();
  d->runWithScene(scene);
  d->mainLoop(0);

  std::vector<std::pair<char, engine::Vec2>> touches;
  auto* listener = engine::EventListenerTouchOneByOne::create();
  listener->onTouchBegan = [&](engine::Touch* t, engine::Event*) {
    touches.push_back({'b', t->getLocation()});
    return true;
  };
  listener->onTouchMoved = [&](engine::Touch* t, engine::Event*) { touches.push_back({'m', t->getLocation()}); };
  listener->onTouchEnded = [&](engine::Touch* t, engine::Event*) { touches.push_back({'e', t->getLocation()}); };
  d->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
  std::vector<std::pair<int, bool>> keys;
  auto* keyboard = engine::EventListenerKeyboard::create();
  keyboard->onKeyPressed = [&](int code, engine::Event*) { keys.push_back({code, true}); };
  keyboard->onKeyReleased = [&](int code, engine::Event*) { keys.push_back({code, false}); };
  d->getEventDispatcher()->addEventListenerWithFixedPriority(keyboard, 1);

  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 480, e.button.y = 135;  // a quarter down the window: y = 810 in the design
  EXPECT_TRUE(engine::sdl::handleEvent(e, renderer.get()));
  SDL_Event move{};
  move.type = SDL_MOUSEMOTION;
  move.motion.x = 490, move.motion.y = 135;
  engine::sdl::handleEvent(move, renderer.get());
  e.type = SDL_MOUSEBUTTONUP;
  e.button.x = 500;
  engine::sdl::handleEvent(e, renderer.get());
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_ESCAPE;
  engine::sdl::handleEvent(key, renderer.get());
  key.type = SDL_KEYUP;
  engine::sdl::handleEvent(key, renderer.get());
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  EXPECT_FALSE(engine::sdl::handleEvent(quit, renderer.get()));

  ASSERT_EQ(touches.size(), 3u);
  EXPECT_EQ(touches[0].first, 'b');
  EXPECT_NEAR(touches[0].second.x, 960, 1);
  EXPECT_NEAR(touches[0].second.y, 810, 1);
  EXPECT_EQ(touches[1].first, 'm');
  EXPECT_NEAR(touches[1].second.x, 980, 1);
  EXPECT_EQ(touches[2].first, 'e');
  EXPECT_NEAR(touches[2].second.x, 1000, 1);
  EXPECT_EQ(keys, (std::vector<std::pair<int, bool>>{{engine::kKeyBack, true}, {engine::kKeyBack, false}}));
  d->setRenderer(nullptr);
}

TEST_F(WindowTest, ResizingKeepsTheShowAllFit) {
  auto renderer = engine::sdl::createOffscreenRenderer(960, 540);
  MZO_REQUIRE(renderer, "offscreen video does not start here");
  Director* d = Director::getInstance();
  d->setDesignResolutionSize(1920, 1080, engine::ResolutionPolicy::ShowAll);
  d->setFrameSize(960, 540);
  d->runWithScene(engine::Scene::create());
  d->mainLoop(0);
  std::vector<engine::Vec2> began;
  auto* listener = engine::EventListenerTouchOneByOne::create();
  listener->onTouchBegan = [&](engine::Touch* t, engine::Event*) {
    began.push_back(t->getLocation());
    return true;
  };
  d->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
  auto press = [&](int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x, e.button.y = y;
    engine::sdl::handleEvent(e, renderer.get());
    e.type = SDL_MOUSEBUTTONUP;
    engine::sdl::handleEvent(e, renderer.get());
  };

  // A taller window than 16:9: the canvas keeps its shape, bands above and below.
  SDL_SetWindowSize(renderer->window(), 1280, 1024);
  SDL_Event resized{};
  resized.type = SDL_WINDOWEVENT;
  resized.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  resized.window.data1 = 1280, resized.window.data2 = 1024;
  engine::sdl::handleEvent(resized, renderer.get());
  int w = 0, h = 0;
  renderer->drawableSize(w, h);
  if (w != 1280 || h != 1024) GTEST_SKIP() << "this video driver did not resize (" << w << " x " << h << ")";
  EXPECT_EQ(d->getFrameSize(), engine::Size(1280, 1024));
  EXPECT_EQ(d->getWinSize(), engine::Size(1920, 1080)) << "the design canvas stays 1920 x 1080";
  press(640, 512);  // the window's centre
  press(0, 152);    // the canvas's top-left corner: (1024 - 720) / 2 down
  ASSERT_EQ(began.size(), 2u);
  EXPECT_NEAR(began[0].x, 960, 1);
  EXPECT_NEAR(began[0].y, 540, 1);
  EXPECT_NEAR(began[1].x, 0, 1);
  EXPECT_NEAR(began[1].y, 1080, 1);
  d->setRenderer(nullptr);
}

TEST_F(WindowTest, RunWindowShowsTheFirstSceneAndReturns) {
  engine::sdl::WindowOptions options;
  options.width = 640;
  options.height = 360;
  options.vsync = false;
  options.audio = false;
  options.maxFrames = 3;
  options.assetRoot = assetRoot();
  bool made = false;
  int status = engine::sdl::runWindow(options, [&] {
    made = true;
    return engine::Scene::create();
  });
  MZO_REQUIRE(status != 1, "no window on this machine");
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(made);
  EXPECT_TRUE(Director::getInstance()->isEnded());
  EXPECT_TRUE(engine::Device::isKeepScreenOn());
  EXPECT_EQ(Director::getInstance()->getFrameSize(), engine::Size(640, 360));
}

}  // namespace
}  // namespace mzo::testing
