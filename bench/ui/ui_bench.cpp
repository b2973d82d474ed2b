// Costs of the toolkit on the game thread: a tap through a dialog full of custom buttons,
// a frame of counting labels, and building a coin flight.
#include <benchmark/benchmark.h>

#include "ui/util.h"
#include "platform/actions.h"
#include "platform/backends/headless/headless_renderer.h"
#include "platform/director.h"
#include "platform/event_dispatcher.h"
#include "platform/scene.h"
#include "platform/sprite.h"
#include "platform/texture.h"
#include "ui/bmfont_ex.h"
#include "ui/dialog_interface.h"

using namespace engine;

namespace {

struct Stage {
  HeadlessRenderer renderer;
  Scene* scene;
  Stage() {
    Director::getInstance()->reset();
    Director::getInstance()->setRenderer(&renderer);
    scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    Director::getInstance()->mainLoop(0);
  }
  ~Stage() {
    Director::getInstance()->reset();
    Director::getInstance()->setRenderer(nullptr);
  }
};

// Taps the first of N buttons laid out in a grid inside an open dialog: the touch is offered
// to every button drawn above it first. No press effect, so no actions pile up.
void BM_TapThroughDialog(benchmark::State& state) {
  Stage stage;
  TextureCache::shared().registerTexture("bench_btn.png", {80, 60});
  const int n = static_cast<int>(state.range(0));
  int fired = 0;
  DialogInterface* dialog = DialogInterface::create([&](Layer* content) {
    for (int i = 0; i < n; ++i) {
      Sprite* b = Sprite::create("bench_btn.png");
      Util::cretaeMenuCustom(b, [&](Node*) { ++fired; }, 1.5f, nullptr, true, false);
      b->setPosition(100 + (i % 15) * 115, 100 + (i / 15) * 90);
      content->addChild(b);
    }
  });
  stage.scene->addChild(dialog, DialogInterface::kZOrder);
  Director::getInstance()->advance(1.0);
  Vec2 first(100, 100);
  auto* events = Director::getInstance()->getEventDispatcher();
  for (auto _ : state) {
    events->dispatchTouch(EventTouch::Phase::Began, 0, first);
    events->dispatchTouch(EventTouch::Phase::Ended, 0, first);
  }
  benchmark::DoNotOptimize(fired);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TapThroughDialog)->Arg(10)->Arg(40)->Arg(120);

// One frame with 30 labels counting at once (the win celebrations and title bar at worst).
void BM_CountingLabelsFrame(benchmark::State& state) {
  Stage stage;
  std::vector<CCBMFontEx*> labels;
  for (int i = 0; i < 30; ++i) {
    CCBMFontEx* l = CCBMFontEx::create(0, "fnt_bench.fnt");
    stage.scene->addChild(l);
    labels.push_back(l);
  }
  int64_t target = 1'000'000'000;
  for (auto _ : state) {
    state.PauseTiming();
    if (!labels[0]->isCounting()) {
      target += 1'000'000;
      for (auto* l : labels) l->update2Value(target, true);
    }
    state.ResumeTiming();
    Director::getInstance()->mainLoop(static_cast<float>(Director::kFrameSeconds));
  }
  state.SetItemsProcessed(state.iterations() * 30);
}
BENCHMARK(BM_CountingLabelsFrame);

void BM_BuildCoinFlight(benchmark::State& state) {
  Stage stage;
  for (auto _ : state) {
    Action* flight = Util::flyPathCoins({958, 141}, {168, 1033});
    benchmark::DoNotOptimize(flight);
    state.PauseTiming();
    AutoreleasePool::shared().drain();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildCoinFlight);

}  // namespace

BENCHMARK_MAIN();
