// Headless frame cost, touch dispatch cost and allocations in steady-state frames.
// The counting operator new is malloc-backed; GCC cannot see that the pairs match once inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include <atomic>
#include <cstdlib>
#include <new>

#include <benchmark/benchmark.h>

#include "platform/actions.h"
#include "platform/backends/headless/headless_renderer.h"
#include "platform/director.h"
#include "platform/event_dispatcher.h"
#include "platform/scene.h"
#include "platform/sprite.h"

namespace {
// Relaxed order is enough here: the benchmarks only subtract two readings of the count, and no
// other data depends on it. The constant initialiser makes it usable by allocations that run
// during static initialisation.
std::atomic<size_t> g_allocations{0};
}

// Every allocation of the benchmark binary goes through here and is counted.
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would be taken for a failed allocation and thrown, so a
  // request for zero bytes asks for one.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Goes through the scalar form, so an array is counted once and also comes from malloc.
void* operator new[](std::size_t size) { return operator new(size); }
// Every form of delete has to be replaced along with new, since the memory comes from malloc and
// must go back through free. The sized forms below have no use for the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace engine;

// Brackets a benchmark with a clean director, so scenes and listeners of one don't weigh on the
// next. The destructor's body runs before the renderer member is destroyed, so the director lets
// go of the pointer while it is still valid.
struct Engine {
  HeadlessRenderer renderer;
  Engine() {
    Director::getInstance()->reset();
    Director::getInstance()->setRenderer(&renderer);
    TextureCache::shared().registerTexture("bench.png", {32, 32});
  }
  ~Engine() {
    Director::getInstance()->reset();
    Director::getInstance()->setRenderer(nullptr);
  }
  Scene* run() {
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    Director::getInstance()->mainLoop(0);
    return scene;
  }
};

void BM_HeadlessFrame5000Nodes(benchmark::State& state) {
  Engine engine;
  Scene* scene = engine.run();
  const int count = static_cast<int>(state.range(0));
  for (int i = 0; i < count; ++i) {
    Sprite* s = Sprite::create("bench.png");
    // A grid of 100 sprites to a row: with 5000, the last one (i = 4999) stands at 99 * 19 = 1881,
    // 49 * 21 = 1029.
    s->setPosition(static_cast<float>(i % 100) * 19, static_cast<float>(i / 100) * 21);
    // One round lasts 0.5 + 0.25 + 0.5 + 0.25 = 1.5 s and its two moves cancel out, so no sprite
    // drifts off its place however long the benchmark runs. The 120 warming frames below last 2 s,
    // more than a full round.
    s->runAction(RepeatForever::create(Sequence::create(
        {MoveBy::create(0.5f, {10, 0}), RotateBy::create(0.25f, 90), MoveBy::create(0.5f, {-10, 0}), FadeTo::create(0.25f, 128)})));
    scene->addChild(s);
  }
  Director* director = Director::getInstance();
  for (int i = 0; i < 120; ++i) director->mainLoop(1.0f / 60);  // warm the reused buffers
  size_t allocations = 0, frames = 0;
  for (auto _ : state) {
    // Read right before and after the frame, so allocations made by the benchmark loop itself stay
    // out of the figure.
    size_t before = g_allocations.load(std::memory_order_relaxed);
    director->mainLoop(1.0f / 60);
    allocations += g_allocations.load(std::memory_order_relaxed) - before;
    ++frames;
  }
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
  state.counters["quads"] = static_cast<double>(engine.renderer.lastFrame().texturedQuads);
}
BENCHMARK(BM_HeadlessFrame5000Nodes)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_TouchThrough1000Listeners(benchmark::State& state) {
  Engine engine;
  Scene* scene = engine.run();
  const int count = static_cast<int>(state.range(0));
  int hits = 0;
  for (int i = 0; i < count; ++i) {
    Node* parent = Node::create();
    // Rows of 40. The last of 1000 parents is at 39 * 48 = 1872, 24 * 43 = 1032, and its child of
    // 40 units at scale 0.9 reaches at most 36 further, to 1908, 1068. That leaves the point 1919,
    // 1079 used below uncovered; change the grid and the miss has to be checked again.
    parent->setPosition(static_cast<float>(i % 40) * 48, static_cast<float>(i / 40) * 43);
    parent->setScale(0.9f);
    scene->addChild(parent);
    Node* n = Node::create();
    n->setContentSize({40, 40});
    parent->addChild(n);
    auto* l = EventListenerTouchOneByOne::create();
    l->setSwallowTouches(true);
    l->onTouchBegan = [n, &hits](Touch* t, Event*) {
      // Returning false leaves the touch unclaimed, so swallowing doesn't stop it and the next
      // listener is asked.
      if (!n->hitTest(t->getLocation())) return false;
      ++hits;
      return true;
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, n);
  }
  Director::getInstance()->mainLoop(1.0f / 60);
  EventDispatcher* events = Director::getInstance()->getEventDispatcher();
  // A point no node covers: every listener is asked.
  const Vec2 miss(1919, 1079);
  // One untimed touch first, so that allocations made only on a first dispatch don't count.
  events->dispatchTouch(EventTouch::Phase::Began, 0, miss);
  events->dispatchTouch(EventTouch::Phase::Ended, 0, miss);
  size_t allocations = 0, touches = 0;
  for (auto _ : state) {
    size_t before = g_allocations.load(std::memory_order_relaxed);
    events->dispatchTouch(EventTouch::Phase::Began, 0, miss);
    events->dispatchTouch(EventTouch::Phase::Ended, 0, miss);
    allocations += g_allocations.load(std::memory_order_relaxed) - before;
    ++touches;
  }
  benchmark::DoNotOptimize(hits);
  state.counters["allocs_per_touch"] = static_cast<double>(allocations) / static_cast<double>(touches);
}
BENCHMARK(BM_TouchThrough1000Listeners)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
