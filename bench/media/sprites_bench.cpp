// One offscreen 1920 × 1080 frame of 2,000 rotated, scaled, alpha-blended sprites from one
// sheet: through the engine (scene graph → draw list → SdlRenderer batches) and as raw
// SDL_RenderCopyEx calls of the same sprites on the same renderer. BM_EngineOverRaw runs
// them in turn and reports the ratio of their medians (engine / raw; the goal is ≤ 1.25).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/backends/sdl/window.h"
#include "platform/director.h"
#include "platform/media/media.h"
#include "platform/media/texture_store.h"
#include "platform/scene.h"
#include "platform/sprite.h"
#include "platform/storage/file_utils.h"

namespace {

// Draws one fixed set of sprites in two ways and times each. world() builds the renderer, sheet,
// scene and list of placements once, and later calls share them; the placements hold the same
// values that the engine sprites were given, so the raw path can repeat the picture. rawFrame()
// and engineFrame() each draw one frame and end in finish(), so their times cover the same span of
// work. A benchmark has to check world().ok before it draws, and rawFrame() needs the list from
// rawSources(), which it matches to the sprites by index.
constexpr int kSprites = 2000;

struct Placement {
  float x, y, rotation, scale;
  uint8_t opacity;
  std::string frame;
};

struct World {
  std::unique_ptr<engine::sdl::SdlRenderer> renderer;
  std::vector<Placement> sprites;
  engine::Scene* scene = nullptr;
  bool ok = false;
};

// Built on the first call and never deleted, so the renderer and scene outlive every benchmark. A
// failed setup is kept too: later calls return the same World with ok still false.
World& world() {
  static World* w = [] {
    auto* wd = new World();
    // Has to be set before the renderer is created, because SDL reads it when video starts; a
    // value already in the environment wins.
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const char* build = std::getenv("MZO_BUILD_DIR");
    std::string root = std::string(build ? build : ".") + "/assets";
    engine::media::MediaOptions options;
    options.assetRoot = root;
    engine::media::install(options);
    wd->renderer = engine::sdl::createOffscreenRenderer(1920, 1080);
    // Leaving here keeps scene null and ok false, which the benchmarks turn into a skip.
    if (!wd->renderer || !engine::SpriteFrameCache::shared().addSpriteFramesWithFile("demo_frames.plist")) return wd;
    engine::Director* d = engine::Director::getInstance();
    d->setDesignResolutionSize(1920, 1080, engine::ResolutionPolicy::ShowAll);
    d->setFrameSize(1920, 1080);
    d->setRenderer(wd->renderer.get());
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0, 1);
    const char* frames[] = {"demo_coin1.png", "demo_coin2.png", "demo_coin3.png", "demo_button.png", "demo_banner.png"};
    wd->scene = engine::Scene::create();
    wd->scene->retain();
    for (int i = 0; i < kSprites; ++i) {
      // Braced initialisers run left to right, so the fixed seed gives the same placements on each
      // run of a build. Scale runs from 0.5 to 1.5 and opacity from 96 to about 255, so nearly all
      // sprites need blending.
      Placement p{u(rng) * 1920, u(rng) * 1080, u(rng) * 360, 0.5f + u(rng), static_cast<uint8_t>(96 + u(rng) * 159),
                  frames[i % 5]};
      engine::Sprite* s = engine::Sprite::createWithSpriteFrameName(p.frame);
      s->setPosition(p.x, p.y);
      s->setRotation(p.rotation);
      s->setScale(p.scale);
      s->setOpacity(p.opacity);
      s->setBlendFunc(engine::BlendFunc::alphaNonPremultiplied());
      wd->scene->addChild(s);
      wd->sprites.push_back(p);
    }
    d->runWithScene(wd->scene);
    // One frame with no time passing, so that first-frame work stays out of the figures.
    d->mainLoop(0);
    wd->ok = true;
    return wd;
  }();
  return *w;
}

// Waits until the GPU has finished the frame (a one-pixel read-back), so both runs pay for
// their drawing and not only for queueing it.
void finish(SDL_Renderer* r) {
  uint32_t px;
  SDL_Rect one{0, 0, 1, 1};
  // SDL reads from the bound target, so the frame's target is bound again first. The last argument
  // of the read is the row pitch: one pixel of 4 bytes.
  SDL_SetRenderTarget(r, world().renderer->frameTarget());
  SDL_RenderReadPixels(r, &one, SDL_PIXELFORMAT_ABGR8888, &px, 4);
  SDL_SetRenderTarget(r, nullptr);
}

struct Src {
  SDL_Rect rect;
  bool rotated;
};

std::vector<Src> rawSources() {
  std::vector<Src> sources;
  for (auto& p : world().sprites) {
    engine::SpriteFrame* f = engine::SpriteFrameCache::shared().getSpriteFrameByName(p.frame);
    const engine::Rect& rc = f->getRect();
    // A rotated frame lies on its side in the sheet, so width and height swap: a 100 × 40 frame
    // takes up 40 × 100 there.
    int rw = static_cast<int>(f->isRotated() ? rc.size.height : rc.size.width);
    int rh = static_cast<int>(f->isRotated() ? rc.size.width : rc.size.height);
    sources.push_back({{static_cast<int>(rc.origin.x), static_cast<int>(rc.origin.y), rw, rh}, f->isRotated()});
  }
  return sources;
}

// The same sprites as plain SDL calls: one SDL_RenderCopyEx each, waited for.
double rawFrame(const std::vector<Src>& sources) {
  World& w = world();
  SDL_Renderer* r = w.renderer->sdlRenderer();
  // One texture serves all sprites, which holds only while the five demo frames share a sheet. The
  // lookup comes before the clock starts.
  SDL_Texture* atlas = w.renderer->textureFor(engine::SpriteFrameCache::shared().getSpriteFrameByName("demo_coin1.png")->getTexture());
  auto t0 = std::chrono::steady_clock::now();
  SDL_SetTextureBlendMode(atlas, SDL_BLENDMODE_BLEND);
  SDL_SetRenderTarget(r, w.renderer->frameTarget());
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  for (size_t i = 0; i < w.sprites.size(); ++i) {
    const Placement& p = w.sprites[i];
    const Src& s = sources[i];
    float dw = static_cast<float>(s.rect.w) * p.scale, dh = static_cast<float>(s.rect.h) * p.scale;
    // Placements give the sprite's centre with y pointing up, while SDL wants the top left corner
    // with y pointing down. A 100 × 40 source at (960, 270) with scale 1.5 becomes 150 × 60 at
    // (885, 780).
    SDL_FRect dst{p.x - dw / 2, 1080 - p.y - dh / 2, dw, dh};
    SDL_SetTextureAlphaMod(atlas, p.opacity);
    // The null centre turns the sprite about the middle of dst. A frame stored on its side is
    // turned back by 90 degrees, so a rotation of 30 is passed as -60.
    SDL_RenderCopyExF(r, atlas, &s.rect, &dst, p.rotation - (s.rotated ? 90 : 0), nullptr, SDL_FLIP_NONE);
  }
  SDL_SetTextureAlphaMod(atlas, 255);
  SDL_RenderFlush(r);
  finish(r);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One engine frame: scheduler, scene graph, draw list, one batched SDL_RenderGeometry, waited for.
double engineFrame() {
  auto t0 = std::chrono::steady_clock::now();
  engine::Director::getInstance()->mainLoop(static_cast<float>(engine::Director::kFrameSeconds));
  finish(world().renderer->sdlRenderer());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Takes a copy because nth_element reorders it. An even count gives the upper middle value: 1, 2,
// 3, 4 gives 3.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

void BM_RawRenderCopyEx(benchmark::State& state) {
  if (!world().ok) {
    state.SkipWithError("offscreen OpenGL or the demo sheet is unavailable");
    return;
  }
  auto sources = rawSources();
  for (auto _ : state) benchmark::DoNotOptimize(rawFrame(sources));
  state.counters["sprites"] = kSprites;
}
BENCHMARK(BM_RawRenderCopyEx)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_EngineFrame(benchmark::State& state) {
  if (!world().ok) {
    state.SkipWithError("offscreen OpenGL or the demo sheet is unavailable");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(engineFrame());
  state.counters["sprites"] = kSprites;
  state.counters["batches"] = static_cast<double>(world().renderer->lastFrameStats().batches);
}
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Both in turn, so a busy machine weighs on them alike; medians of each and their ratio.
void BM_EngineOverRaw(benchmark::State& state) {
  if (!world().ok) {
    state.SkipWithError("offscreen OpenGL or the demo sheet is unavailable");
    return;
  }
  auto sources = rawSources();
  std::vector<double> raw, eng;
  // Each pass adds one sample to both lists, timed by the frame functions' own clocks. The time
  // the library reports is for the pair, so the counters below hold the result.
  for (auto _ : state) {
    eng.push_back(engineFrame());
    raw.push_back(rawFrame(sources));
  }
  state.counters["engine_ms"] = median(eng) * 1000;
  state.counters["raw_ms"] = median(raw) * 1000;
  state.counters["ratio"] = median(eng) / median(raw);
}
BENCHMARK(BM_EngineOverRaw)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
