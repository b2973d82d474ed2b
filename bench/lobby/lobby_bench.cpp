// The lobby map at its busiest: all 63 nodes, 620 dots, 74 tiles, 10 characters, a portrait
// for every other player the draws allow (63 players listed), the current card, the idle spin
// and the glow running, while a finger drags the map one step per frame; headless and drawn
// offscreen. Also the time to build the lobby scene. Allocations are counted per frame.
// The counting operator new is malloc-backed; GCC cannot see that the pairs match once inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include <json/writer.h>

#include "config/setting_keys.h"
#include "data/data_center.h"
#include "data/user_default_sql.h"
#include "lobby/lobby.h"
#include "missions/automation.h"
#include "missions/task_manger.h"
#include "platform/backends/headless/headless_renderer.h"
#include "platform/backends/sdl/sdl_renderer.h"
#include "platform/backends/sdl/window.h"
#include "platform/director.h"
#include "platform/event_dispatcher.h"
#include "platform/media/media.h"
#include "platform/storage/file_utils.h"
#include "platform/storage/settings_store.h"

namespace {
// Counts for the whole process, so allocations on other threads during a measured frame are
// included.
std::atomic<size_t> g_allocations{0};
}

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // Asks for at least one byte, as malloc(0) may return null without having failed.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
// Memory from the replaced new is malloc's, so all four forms of delete hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;

// One player for each of the map's 63 nodes, with ids u0 to u62 and fbid 700000 to 700062, as the
// JSON text that Stage stores under fbRoaders.
std::string roaders() {
  Json::Value list(Json::arrayValue);
  for (int i = 0; i < 63; ++i) {
    Json::Value player(Json::objectValue);
    player["userid"] = "u" + std::to_string(i);
    player["fbid"] = std::to_string(700000 + i);
    list.append(player);
  }
  return Json::FastWriter().write(list);
}

// Sets up the shared singletons the lobby runs on and undoes it at the end. It owns the settings
// store, while UserDefaultSQL and the director get only raw pointers, so the renderer passed in
// must outlive the Stage.
struct Stage {
  std::unique_ptr<engine::SettingsStore> store;
  fs::path home;

  explicit Stage(engine::Renderer* renderer) {
    // Only a default: a driver already named in the environment wins. It has to be set before the
    // media and the store are brought up below.
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    const char* build = std::getenv("MZO_BUILD_DIR");
    engine::media::MediaOptions options;
    // MZO_BUILD_DIR, when set, takes precedence over the path compiled in.
    options.assetRoot = std::string(build ? build : MZO_LOBBY_BUILD_DIR) + "/assets";
    engine::media::install(options);
    home = fs::temp_directory_path() / ("mzo-bench-lobby-" + std::to_string(::getpid()));
    fs::create_directories(home);
    store = std::make_unique<engine::SettingsStore>((home / "settings.sqlite").string());
    // Must precede the settings written further down, which go through UserDefaultSQL to this
    // store.
    UserDefaultSQL::useStore(store.get());
    engine::FileUtils::shared().setWritablePath(home.string() + "/");
    engine::Director* d = engine::Director::getInstance();
    d->reset();
    d->setDesignResolutionSize(1920, 1080, engine::ResolutionPolicy::ShowAll);
    d->setFrameSize(1920, 1080);
    d->setRenderer(renderer);
    missions::ensureLineLoaded();
    TaskManger::getInstance()->reload();
    auto* settings = UserDefaultSQL::getInstance();
    // These values have to be in place before the lobby scene is made, so callers build the Stage
    // first.
    settings->setStringForKey(keys::fbRoaders, roaders());
    settings->setStringForKey(keys::dailyBonusTime1, "9999999999");
    settings->setIntegerForKey(keys::bigsalerate, 0);
    DataCenter::sharedCenter()->chips = 1'000'000;
  }
  ~Stage() {
    // The order matters: the director lets go of its scene while renderer and store still exist,
    // then both pointers are cleared, then the store is closed, and only then is its directory
    // removed. The error_code form keeps a failed removal from throwing out of the destructor.
    engine::Director::getInstance()->reset();
    engine::Director::getInstance()->setRenderer(nullptr);
    UserDefaultSQL::useStore(nullptr);
    store.reset();
    std::error_code ec;
    fs::remove_all(home, ec);
  }
};

// Makes the scene current, steps one frame of zero length and returns the lobby, which is expected
// as the canvas's first child. Gives null if there is no canvas or that child is of another type.
Lobby1* enter(engine::Scene* scene) {
  engine::Director* d = engine::Director::getInstance();
  d->runWithScene(scene);
  d->mainLoop(0);
  engine::Node* canvas = scene->getChildByName("canvas");
  return canvas ? dynamic_cast<Lobby1*>(canvas->getChildren().front()) : nullptr;
}

void drag(benchmark::State& state, engine::Renderer* renderer) {
  Stage stage(renderer);
  // A fixed seed before the scene is built, so that the drand48 family gives the same draws, and
  // with them the same portraits, in each run.
  srand48(5);
  // Declared after the stage, so this reference is released before the stage is torn down.
  engine::RefPtr<engine::Scene> scene(Lobby1::scene());
  Lobby1* lobby = enter(scene.get());
  // The dots double as a check that the map was built in full; figures from a partial lobby would
  // not be comparable.
  if (!lobby || lobby->getDotCount() != 620) {
    state.SkipWithError("the lobby could not be made (is build/assets generated?)");
    return;
  }
  int portraits = 0;
  // Nodes without a portrait give null. The number shown is reported as a counter, since the cost
  // of a frame depends on it.
  for (int k = 0; k < 63; ++k)
    if (engine::Node* p = lobby->getPortrait(k)) {
      lobby->showPortrait(p);
      ++portraits;
    }
  engine::Director* d = engine::Director::getInstance();
  d->advance(2.5);  // the card, the glow and the portraits are up
  engine::EventDispatcher* events = d->getEventDispatcher();
  using Phase = engine::EventTouch::Phase;
  engine::Vec2 finger(960, 540);
  // One touch held from here to the Ended after the timed loop; all moves between belong to the
  // same drag.
  events->dispatchTouch(Phase::Began, 0, finger);
  float step = -12;
  // 60 steps of -12 take the finger from 960 to 240, still inside the range the timed loop keeps
  // it in.
  for (int i = 0; i < 60; ++i) {  // warm the reused buffers
    finger.x += step;
    events->dispatchTouch(Phase::Moved, 0, finger);
    d->mainLoop(static_cast<float>(engine::Director::kFrameSeconds));
  }
  size_t allocations = 0, frames = 0;
  for (auto _ : state) {
    // Back and forth across the screen, one step per frame.
    if (finger.x < 200 || finger.x > 1720) step = -step;
    // The finger goes on from 240 to 192, where the step turns to +12 and the next position is
    // 204; at 1728 it turns again, to 1716. One step always leads back inside 200 to 1720, so the
    // direction can't flip twice in a row at an edge.
    finger.x += step;
    size_t before = g_allocations.load(std::memory_order_relaxed);
    events->dispatchTouch(Phase::Moved, 0, finger);
    d->mainLoop(static_cast<float>(engine::Director::kFrameSeconds));
    allocations += g_allocations.load(std::memory_order_relaxed) - before;
    ++frames;
  }
  events->dispatchTouch(Phase::Ended, 0, finger);
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
  state.counters["portraits"] = portraits;
  // Taken from the last frame drawn.
  state.counters["draws"] = static_cast<double>(d->getDrawList().size());
  state.counters["offset"] = lobby->getMapOffset();
}

void BM_LobbyDragFrameHeadless(benchmark::State& state) {
  engine::HeadlessRenderer renderer;
  drag(state, &renderer);
}
BENCHMARK(BM_LobbyDragFrameHeadless)->Unit(benchmark::kMillisecond);

void BM_LobbyDragFrameOffscreen(benchmark::State& state) {
  // Set here as well, because the renderer is created before drag() builds the Stage that would
  // set it.
  if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  auto renderer = engine::sdl::createOffscreenRenderer(1920, 1080);
  if (!renderer) {
    state.SkipWithError("no offscreen renderer");
    return;
  }
  // The renderer outlives the call, and the Stage inside drag() detaches it from the director
  // before returning.
  drag(state, renderer.get());
}
BENCHMARK(BM_LobbyDragFrameOffscreen)->Unit(benchmark::kMillisecond);

void BM_BuildLobby(benchmark::State& state) {
  engine::HeadlessRenderer renderer;
  Stage stage(&renderer);
  size_t allocations = 0, builds = 0;
  for (auto _ : state) {
    // Seeded anew for each build, so every iteration makes the same lobby and the times can be
    // compared.
    srand48(5);
    size_t before = g_allocations.load(std::memory_order_relaxed);
    engine::RefPtr<engine::Scene> scene(Lobby1::scene());
    benchmark::DoNotOptimize(scene.get());
    allocations += g_allocations.load(std::memory_order_relaxed) - before;
    ++builds;
    // Taking the scene down is left out of the time, and the allocation count was already closed
    // above. The scene is released here and not at the end of the block, where the clock would be
    // running again.
    state.PauseTiming();
    scene.reset();
    engine::Director::getInstance()->mainLoop(0);  // drain the pool
    state.ResumeTiming();
  }
  state.counters["allocs_per_build"] = static_cast<double>(allocations) / static_cast<double>(builds);
}
BENCHMARK(BM_BuildLobby)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
