// A frame of the play scene at its busiest: Game1 with 12 bursts alive, its fireflies, and a
// mega-win overlay with its money rain; headless, and drawn offscreen on the CPU rasteriser.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "data/data_center.h"
#include "data/user_default_sql.h"
#include "play/celebrations/celebrations.h"
#include "play/game.h"
#include "platform/backends/headless/headless_renderer.h"
#include "platform/backends/sdl/sdl_renderer.h"
#include "platform/backends/sdl/window.h"
#include "platform/director.h"
#include "platform/media/media.h"
#include "platform/storage/file_utils.h"
#include "platform/storage/settings_store.h"
#include "reels/buster.h"
#include "reels/slot_machine.h"

namespace {

namespace fs = std::filesystem;

// Sets up a running Game1 on a given renderer and measures single frames of it while the load is
// held steady. Stage points the global director, settings and file paths at its own objects and a
// temporary folder, and its destructor undoes this. frames() calls keepBusy() before each measured
// frame to replace effects that have ended, then times only the director's main loop. The renderer
// is borrowed, so it must outlive the Stage; both benchmarks declare it first for that reason.
struct Stage {
  std::unique_ptr<engine::SettingsStore> store;
  fs::path home;
  engine::RefPtr<engine::Scene> scene;
  Game* game = nullptr;
  std::vector<engine::RefPtr<zanvik::CCBuster>> bursts;
  engine::RefPtr<MegaWinDialog> mega;

  explicit Stage(engine::Renderer* renderer) {
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    const char* build = std::getenv("MZO_BUILD_DIR");
    engine::media::MediaOptions options;
    options.assetRoot = std::string(build ? build : MZO_PLAY_BUILD_DIR) + "/assets";
    engine::media::install(options);
    // The process id keeps benchmark processes running at the same time out of each other's
    // settings.
    home = fs::temp_directory_path() / ("mzo-bench-play-" + std::to_string(::getpid()));
    fs::create_directories(home);
    store = std::make_unique<engine::SettingsStore>((home / "settings.sqlite").string());
    // Set before the data centre and the scene are touched, so that settings used from then on go
    // to the temporary store.
    UserDefaultSQL::useStore(store.get());
    engine::FileUtils::shared().setWritablePath(home.string() + "/");
    engine::Director* d = engine::Director::getInstance();
    // The director is a singleton and the library may run a benchmark function several times, so
    // each Stage starts it afresh.
    d->reset();
    d->setDesignResolutionSize(1920, 1080, engine::ResolutionPolicy::ShowAll);
    d->setFrameSize(1920, 1080);
    d->setRenderer(renderer);
    DataCenter::sharedCenter()->chips = 1'000'000;
    srand48(5);
    scene = createGameScene(1);
    d->runWithScene(scene.get());
    d->mainLoop(0);
    game = findGame(scene.get());
    d->advance(5.5);  // past the opening
  }
  // The order matters: node references go before the director is reset, the global store pointer
  // is cleared before the store is destroyed, and the store is closed before its folder is
  // removed.
  ~Stage() {
    bursts.clear();
    mega.reset();
    game = nullptr;
    scene.reset();
    engine::Director::getInstance()->reset();
    engine::Director::getInstance()->setRenderer(nullptr);
    UserDefaultSQL::useStore(nullptr);
    store.reset();
    std::error_code ec;
    fs::remove_all(home, ec);
  }
  // Twelve bursts alive on the machine's symbols and the overlay up, whatever has ended.
  void keepBusy() {
    // A burst without a parent has left the scene; the RefPtr keeps it alive long enough to be
    // asked.
    std::erase_if(bursts, [](const auto& b) { return b->getParent() == nullptr; });
    const auto& reels = game->machine->reelViews();
    for (size_t i = 0; bursts.size() < 12; ++i) {
      // The number of live bursts picks the place, reel first and then row: with 5 reels and 7
      // bursts alive, the next goes on reel 2, view 1. This needs at least one reel, and a view on
      // each.
      zanvik::CCReel* reel = reels[bursts.size() % reels.size()];
      zanvik::CCSymbol* view = reel->views[(bursts.size() / reels.size()) % reel->views.size()];
      engine::RefPtr<zanvik::CCBuster> burst(zanvik::CCBuster::create({"bust", "smoke", 16, 3, false, ""}));
      burst->setPosition(view->getPosition());
      reel->addChild(burst.get());
      burst->start();
      bursts.push_back(burst);
    }
    if (!mega || !mega->getParent()) {
      mega = MegaWinDialog::create();
      game->addChild(mega.get(), Game::kDialogZ);
    }
  }
};

void frames(benchmark::State& state, Stage& stage) {
  // keepBusy() uses game and machine unchecked, so this test has to come first.
  if (!stage.game || !stage.game->machine) {
    state.SkipWithError("Game1 could not be made (is build/assets generated?)");
    return;
  }
  engine::Director* d = engine::Director::getInstance();
  stage.keepBusy();
  d->advance(0.5);  // the rain is falling
  for (auto _ : state) {
    // Making new bursts or a new overlay is setup, so it stays outside the timing.
    state.PauseTiming();
    stage.keepBusy();
    state.ResumeTiming();
    d->mainLoop(static_cast<float>(engine::Director::kFrameSeconds));
  }
  // keepBusy() fills the list up to twelve before each frame, so this reads 12 even if a burst
  // ended in the last one.
  state.counters["bursts"] = static_cast<double>(stage.bursts.size());
  state.counters["draws"] = static_cast<double>(d->getDrawList().size());
}

void BM_Game1BusyFrameHeadless(benchmark::State& state) {
  engine::HeadlessRenderer renderer;
  Stage stage(&renderer);
  frames(state, stage);
}
BENCHMARK(BM_Game1BusyFrameHeadless)->Unit(benchmark::kMillisecond);

void BM_Game1BusyFrameOffscreen(benchmark::State& state) {
  // Repeated here because this renderer is created before the Stage constructor could set it.
  if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  auto renderer = engine::sdl::createOffscreenRenderer(1920, 1080);
  if (!renderer) {
    state.SkipWithError("no offscreen renderer");
    return;
  }
  Stage stage(renderer.get());
  frames(state, stage);
}
BENCHMARK(BM_Game1BusyFrameOffscreen)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
