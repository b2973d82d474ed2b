#pragma once
// A clean headless engine per test: the director reset, a headless renderer, the manual
// clock, and touch injection in design coordinates.
#include <gtest/gtest.h>

#include "platform/backends/headless/headless_renderer.h"
#include "platform/director.h"
#include "platform/event_dispatcher.h"
#include "platform/scene.h"
#include "platform/texture.h"
#include "support/log_capture.h"

namespace mzo::testing {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    director()->reset();
    director()->setRenderer(&renderer_);
  }
  void TearDown() override {
    director()->reset();
    director()->setRenderer(nullptr);
  }

  static engine::Director* director() { return engine::Director::getInstance(); }
  static engine::EventDispatcher* events() { return director()->getEventDispatcher(); }

  // Runs a scene (a new empty one by default) and lets it enter with a zero-length frame.
  engine::Scene* runScene(engine::Scene* scene = nullptr) {
    if (!scene) scene = engine::Scene::create();
    director()->runWithScene(scene);
    director()->mainLoop(0);
    return director()->getRunningScene();
  }
  // One frame of 1/60 s.
  static void frame() { director()->mainLoop(static_cast<float>(engine::Director::kFrameSeconds)); }
  static void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  static void advance(double seconds) { director()->advance(seconds); }

  static bool touchBegan(engine::Vec2 p, int id = 0) { return events()->dispatchTouch(engine::EventTouch::Phase::Began, id, p); }
  static bool touchMoved(engine::Vec2 p, int id = 0) { return events()->dispatchTouch(engine::EventTouch::Phase::Moved, id, p); }
  static bool touchEnded(engine::Vec2 p, int id = 0) { return events()->dispatchTouch(engine::EventTouch::Phase::Ended, id, p); }
  static bool tap(engine::Vec2 p, int id = 0) {
    bool claimed = touchBegan(p, id);
    touchEnded(p, id);
    return claimed;
  }

  // A picture of the given size in the texture registry.
  static void picture(const std::string& name, float w, float h) {
    engine::TextureCache::shared().registerTexture(name, {w, h});
  }

  engine::HeadlessRenderer renderer_;
  LogCapture log_;
};

}  // namespace mzo::testing
