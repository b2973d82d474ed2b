// Costs of the machine views on the game thread: a headless frame of a roll-down view with
// every reel at full speed, a frame of a drop-down view with twelve bursts alive, and the
// preparation of each family.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/backends/headless/headless_renderer.h"
#include "platform/director.h"
#include "platform/scene.h"
#include "platform/texture.h"
#include "reels/buster.h"
#include "reels/drop_down.h"
#include "reels/machine_looks.h"
#include "reels/roll_down.h"
#include "slot/machines.h"

using namespace engine;

namespace {

struct Stage {
  HeadlessRenderer renderer;
  Scene* scene;
  zanvik::engine eng;
  zanvik::wwMachineConf conf;
  explicit Stage(int id) {
    Director::getInstance()->reset();
    Director::getInstance()->setRenderer(&renderer);
    scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    Director::getInstance()->mainLoop(0);
    srand48(1);
    zanvik::prepare_machine(eng, id);
    reels::fillMachineConf(id, conf);
    const float cell = conf.reel_size.height / static_cast<float>(conf.rows);
    for (const auto& [code, name] : conf.pictures) {
      TextureCache::shared().registerTexture("bench_" + name, {conf.reel_size.width, cell});
      SpriteFrameCache::shared().registerFrame(name, "bench_" + name, {0, 0, conf.reel_size.width, cell});
    }
    for (int i = 1; i <= 16; ++i) {
      TextureCache::shared().registerTexture("bench_piece.png", {40, 40});
      SpriteFrameCache::shared().registerFrame("bust" + std::to_string(i) + ".png", "bench_piece.png", {0, 0, 40, 40});
    }
    for (int i = 1; i <= 3; ++i)
      SpriteFrameCache::shared().registerFrame("smoke" + std::to_string(i) + ".png", "bench_piece.png", {0, 0, 40, 40});
  }
  ~Stage() {
    Director::getInstance()->reset();
    Director::getInstance()->setRenderer(nullptr);
  }
  static void frame() { Director::getInstance()->mainLoop(static_cast<float>(Director::kFrameSeconds)); }
};

zanvik::wwSpinConf request() {
  zanvik::wwSpinConf r;
  r.request.bet = 1;
  r.engine_conf = r.request;
  return r;
}

// Game2 with all five reels scrolling at full speed (they are never told to stop).
void BM_RollDownFrameAtFullSpeed(benchmark::State& state) {
  Stage stage(2);
  stage.conf.spin_time = 1e6f;
  auto* view = zanvik::CCSlotMachineRollDown::create();
  view->prepare(stage.eng, stage.conf);
  stage.scene->addChild(view);
  view->spin(request());
  for (int i = 0; i < 180; ++i) Stage::frame();
  for (auto _ : state) Stage::frame();
  state.counters["views"] = static_cast<double>(view->reels[0]->views.size());
}
BENCHMARK(BM_RollDownFrameAtFullSpeed)->Unit(benchmark::kMicrosecond);

// Game1 settled, with twelve bursts alive on its reels; they are renewed (outside the timing)
// before they end.
void BM_DropDownFrameWithTwelveBursts(benchmark::State& state) {
  Stage stage(1);
  auto* view = zanvik::CCSlotMachineDropDown::create();
  view->prepare(stage.eng, stage.conf);
  stage.scene->addChild(view);
  const zanvik::wwBusterConf burst{"bust", "smoke", 16, 3, false, ""};
  std::vector<zanvik::CCBuster*> alive;
  auto renew = [&] {
    for (auto* b : alive) {
      b->removeFromParent();
      b->release();
    }
    alive.clear();
    for (int i = 0; i < 12; ++i) {
      auto* reel = view->reels[static_cast<size_t>(i % 5)];
      auto* b = zanvik::CCBuster::create(burst);
      b->setPosition(reel->usposAt(i % 4));
      reel->addChild(b);
      b->start();
      b->retain();
      alive.push_back(b);
    }
  };
  renew();
  int frames = 0;
  for (auto _ : state) {
    if (++frames == 50) {
      state.PauseTiming();
      renew();
      frames = 0;
      state.ResumeTiming();
    }
    Stage::frame();
  }
  for (auto* b : alive) b->release();
}
BENCHMARK(BM_DropDownFrameWithTwelveBursts)->Unit(benchmark::kMicrosecond);

template <class View>
void prepareFamily(benchmark::State& state, int id) {
  Stage stage(id);
  for (auto _ : state) {
    auto* view = View::create();
    view->retain();
    view->prepare(stage.eng, stage.conf);
    benchmark::DoNotOptimize(view->reelViews().size());
    view->release();
    AutoreleasePool::shared().drain();  // what the frame would do: the view and its nodes go
  }
}
void BM_PrepareRollDown(benchmark::State& state) { prepareFamily<zanvik::CCSlotMachineRollDown>(state, 2); }
void BM_PrepareDropDown(benchmark::State& state) { prepareFamily<zanvik::CCSlotMachineDropDown>(state, 1); }
BENCHMARK(BM_PrepareRollDown)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrepareDropDown)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
