/*
 * Drives the director through scene changes, resolution settings, cross-thread calls and
 * application state on a manual clock of 60 frames a second. Scene changes are requests: a test
 * asks, then runs frames, and after that checks the running scene, the stack size and the hook
 * counts kept by the probe scenes. Fades add a middle point at half their length, where the scenes
 * swap, so frame counts on both sides of it matter.
 */
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/actions.h"
#include "platform/director.h"
#include "platform/game_thread.h"
#include "support/engine_fixture.h"

using namespace engine;

namespace {

class Directing : public mzo::testing::EngineTest {};

// Counts the life-cycle hooks a scene receives, still calling the base version in each so that the
// engine's own work goes on. Tests hold probes in a RefPtr, which keeps the counters readable
// after the director has let the scene go.
struct SceneProbe : Scene {
  int enters = 0, exits = 0, finished = 0, cleanups = 0, exitStarts = 0;
  void onExitTransitionDidStart() override { Scene::onExitTransitionDidStart(); ++exitStarts; }
  void onEnter() override { Scene::onEnter(); ++enters; }
  void onEnterTransitionDidFinish() override { Scene::onEnterTransitionDidFinish(); ++finished; }
  void onExit() override { ++exits; Scene::onExit(); }
  void cleanup() override { ++cleanups; Scene::cleanup(); }
};

TEST_F(Directing, ReplaceWithFadeHandsOverAtHalfTime) {
  RefPtr<SceneProbe> first = createAutoreleased<SceneProbe>();
  RefPtr<SceneProbe> second = createAutoreleased<SceneProbe>();
  runScene(first.get());
  director()->replaceSceneWithFade(second.get(), 1.0f);
  EXPECT_FALSE(tap({10, 10}));  // input is held during the fade
  // A one-second fade is 60 frames. After 29 the old scene still runs, and the 30th, at 0.5 s,
  // makes the swap.
  frames(29);
  EXPECT_EQ(director()->getRunningScene(), first.get());
  frame();  // 0.5 s
  EXPECT_EQ(director()->getRunningScene(), second.get());
  EXPECT_EQ(first->exits, 1);
  EXPECT_EQ(first->exitStarts, 1);
  EXPECT_EQ(first->cleanups, 1);
  EXPECT_EQ(second->enters, 1);
  // The new scene has entered but its transition is unfinished, so the finish hook waits for the
  // remaining 30 frames.
  EXPECT_EQ(second->finished, 0);
  EXPECT_TRUE(director()->isInTransition());
  frames(30);
  EXPECT_FALSE(director()->isInTransition());
  EXPECT_EQ(second->finished, 1);
  EXPECT_TRUE(events()->isEnabled());
}

TEST_F(Directing, FadeDrawsAnOverlayThatPeaksAtHalfTime) {
  runScene();
  director()->replaceSceneWithFade(Scene::create(), 1.0f);
  // Frame 30 of 60 is the middle of the fade, where the overlay must be present; by frame 60 it
  // must be gone.
  frames(30);
  EXPECT_EQ(renderer_.lastFrame().colorQuads, 1u);  // the empty scenes draw nothing else
  frames(30);
  EXPECT_EQ(renderer_.lastFrame().colorQuads, 0u);
}

TEST_F(Directing, PushAndPopResumeTheSceneUnderneath) {
  RefPtr<SceneProbe> base = createAutoreleased<SceneProbe>();
  runScene(base.get());
  Node* mover = Node::create();
  base->addChild(mover);
  mover->runAction(MoveBy::create(1.0f, {60, 0}));
  int ticks = 0;
  mover->schedule([&](float) { ++ticks; }, "tick");
  advance(0.5);
  const int ticksBefore = ticks;
  RefPtr<SceneProbe> top = createAutoreleased<SceneProbe>();
  director()->pushScene(top.get());
  advance(1.0);
  EXPECT_EQ(director()->getRunningScene(), top.get());
  EXPECT_EQ(director()->getSceneCount(), 2u);
  // The mover covers 60 units in 60 frames, so it stands near 30 after half a second. The push may
  // take effect one frame after it is asked for, hence a tolerance of just over one unit and one
  // extra tick.
  EXPECT_NEAR(mover->getPositionX(), 30, 1.1);  // paused underneath
  EXPECT_LE(ticks, ticksBefore + 1);
  EXPECT_EQ(base->cleanups, 0);
  director()->popScene();
  frame();
  EXPECT_EQ(director()->getRunningScene(), base.get());
  EXPECT_EQ(top->cleanups, 1);
  EXPECT_EQ(base->enters, 2);
  advance(0.5);
  EXPECT_NEAR(mover->getPositionX(), 60, 1e-3);  // resumed where it stopped
  // Half a second is about 30 ticks; the loose bound of 20 shows that the schedule resumed without
  // fixing the exact count.
  EXPECT_GT(ticks, ticksBefore + 20);
}

TEST_F(Directing, PopWithFadeAndPopOfTheLastSceneEnds) {
  RefPtr<SceneProbe> base = createAutoreleased<SceneProbe>();
  runScene(base.get());
  director()->pushSceneWithFade(Scene::create(), 0.4f);
  advance(0.4);
  EXPECT_EQ(director()->getSceneCount(), 2u);
  director()->popSceneWithFade(0.4f);
  // Half of the 0.4 s fade brings the base scene back; the second 0.2 s lets the fade finish
  // before the next request.
  advance(0.2);
  EXPECT_EQ(director()->getRunningScene(), base.get());
  advance(0.2);
  int endings = 0;
  director()->addAppEventListener([&](AppEvent e) { endings += e == AppEvent::Ending; });
  // Popping with one scene on the stack leaves nothing to run, which ends the director and sends
  // the Ending event once.
  director()->popScene();
  frame();
  EXPECT_TRUE(director()->isEnded());
  EXPECT_EQ(director()->getRunningScene(), nullptr);
  EXPECT_EQ(base->cleanups, 1);
  EXPECT_EQ(endings, 1);
}

TEST_F(Directing, SceneChangesAskedInOneFrameApplyInOrder) {
  RefPtr<SceneProbe> base = createAutoreleased<SceneProbe>();
  runScene(base.get());
  RefPtr<SceneProbe> brief = createAutoreleased<SceneProbe>();
  director()->pushScene(brief.get());
  director()->popScene();  // pushed and popped again: the base stays
  frame();
  EXPECT_FALSE(director()->isEnded());
  EXPECT_EQ(director()->getRunningScene(), base.get());
  EXPECT_EQ(director()->getSceneCount(), 1u);
  EXPECT_EQ(brief->cleanups, 1);

  RefPtr<SceneProbe> pushed = createAutoreleased<SceneProbe>();
  RefPtr<SceneProbe> swapped = createAutoreleased<SceneProbe>();
  director()->pushScene(pushed.get());
  director()->replaceScene(swapped.get());  // replaces the pushed one, not the base
  frame();
  EXPECT_EQ(director()->getRunningScene(), swapped.get());
  EXPECT_EQ(director()->getSceneCount(), 2u);
  EXPECT_EQ(pushed->cleanups, 1);
  EXPECT_EQ(base->cleanups, 0);

  RefPtr<SceneProbe> third = createAutoreleased<SceneProbe>();
  // The stack goes from base, swapped to base, third and then gains the new scene: three in all.
  // The two pops below must uncover third and then base.
  director()->replaceScene(third.get());
  director()->pushScene(Scene::create());
  frame();
  EXPECT_EQ(director()->getSceneCount(), 3u);
  director()->popScene();
  frame();
  EXPECT_EQ(director()->getRunningScene(), third.get());
  director()->popScene();
  frame();
  EXPECT_EQ(director()->getRunningScene(), base.get());
  EXPECT_EQ(swapped->cleanups, 1);

  director()->pushScene(Scene::create());
  director()->end();  // the end wins over what was asked before it
  frame();
  EXPECT_TRUE(director()->isEnded());
  EXPECT_EQ(director()->getSceneCount(), 0u);
  EXPECT_EQ(base->cleanups, 1);
}

TEST_F(Directing, EndDuringAFadeBringsNoSceneBack) {
  for (bool push : {false, true}) {
    SCOPED_TRACE(push);
    // The previous pass left the director ended, so it has to be reset before another scene can
    // run.
    director()->reset();
    runScene();
    RefPtr<SceneProbe> next = createAutoreleased<SceneProbe>();
    if (push) director()->pushSceneWithFade(next.get(), 1.0f);
    else director()->replaceSceneWithFade(next.get(), 1.0f);
    // Ten of 60 frames is well before the swap, so the next scene has not entered. The two seconds
    // after end() outlast the fade, which would expose a swap that still went through.
    frames(10);
    director()->end();
    advance(2.0);
    EXPECT_TRUE(director()->isEnded());
    EXPECT_EQ(director()->getRunningScene(), nullptr);
    EXPECT_EQ(next->enters, 0);
    EXPECT_FALSE(director()->isInTransition());
    EXPECT_TRUE(events()->isEnabled());
  }
}

TEST_F(Directing, ShowAllFitLetterboxesAndMapsFramePoints) {
  director()->setDesignResolutionSize(1920, 1080, ResolutionPolicy::ShowAll);
  director()->setFrameSize(1000, 1000);
  // ShowAll takes the smaller ratio: 1000/1920 is about 0.521, against 1000/1080, about 0.926.
  Vec2 scale = director()->getViewScale();
  EXPECT_FLOAT_EQ(scale.x, 1000.0f / 1920);
  EXPECT_FLOAT_EQ(scale.y, scale.x);
  Rect vp = director()->getViewport();
  // The design height becomes 1080 × 0.5208 = 562.5, which leaves bars of (1000 − 562.5) / 2 =
  // 218.75 above and below.
  EXPECT_NEAR(vp.origin.y, (1000 - 1080 * scale.x) / 2, 1e-3);
  EXPECT_EQ(director()->getVisibleSize(), Size(1920, 1080));
  EXPECT_EQ(director()->getVisibleOrigin(), Vec2(0, 0));
  Vec2 centre = director()->convertFrameToDesign({500, 500});
  EXPECT_NEAR(centre.x, 960, 1e-2);
  EXPECT_NEAR(centre.y, 540, 1e-2);
  // Frame y grows downwards and design y upwards, so the top edge of the viewport maps to the full
  // design height.
  Vec2 topLeft = director()->convertFrameToDesign({0, vp.origin.y});
  EXPECT_NEAR(topLeft.y, 1080, 1e-2);
  director()->setDesignResolutionSize(1920, 1080, ResolutionPolicy::NoBorder);
  // NoBorder takes the larger ratio and crops instead. At 1000/1080 the frame shows 1000 / 0.9259
  // = 1080 units of width, starting at (1920 − 1080) / 2 = 420.
  EXPECT_NEAR(director()->getVisibleSize().width, 1080, 1e-2);
  EXPECT_NEAR(director()->getVisibleOrigin().x, 420, 1e-2);
  director()->setFrameSize(0, 10);
  EXPECT_TRUE(log_.contains("refused"));
  // Zero, NaN and infinite sizes must leave the last good frame and design sizes in place.
  director()->setFrameSize(std::nanf(""), 10);
  director()->setDesignResolutionSize(1920, std::numeric_limits<float>::infinity());
  EXPECT_EQ(director()->getFrameSize(), Size(1000, 1000));
  EXPECT_EQ(director()->getWinSize(), Size(1920, 1080));
  director()->setContentScaleFactor(std::nanf(""));
  EXPECT_EQ(director()->getContentScaleFactor(), 1.0f);
}

TEST_F(Directing, RunOnGameThreadFromOtherThreadsRunsAtTheStartOfAFrame) {
  runScene();
  std::atomic<int> posted{0};
  std::vector<int> ran;
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        // The plain vector needs no lock: workers just post closures, which run inside frame() on
        // the test's thread after the joins. The worker number is copied because the loop variable
        // is gone by then.
        Director::runOnGameThread([&ran, t] { ran.push_back(t); });
        ++posted;
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_TRUE(ran.empty());  // nothing runs off the frame loop
  frame();
  EXPECT_EQ(ran.size(), 200u);
  EXPECT_EQ(posted.load(), 200);
}

TEST_F(Directing, ApplicationStateIsHeard) {
  std::vector<AppEvent> heard;
  int id = director()->addAppEventListener([&](AppEvent e) { heard.push_back(e); });
  director()->applicationDidEnterBackground();
  EXPECT_FALSE(director()->isAnimating());
  director()->applicationWillEnterForeground();
  EXPECT_TRUE(director()->isAnimating());
  director()->removeAppEventListener(id);
  // This second move to the background comes after the removal, so the list must keep its two
  // entries.
  director()->applicationDidEnterBackground();
  EXPECT_EQ(heard, (std::vector<AppEvent>{AppEvent::EnteredBackground, AppEvent::CameToForeground}));
}

TEST_F(Directing, ManualClockRunsWholeFrames) {
  runScene();
  const uint64_t start = director()->getTotalFrames();
  // Three seconds at 60 frames a second give 180 frames; the 0.001 s below is 0.06 of a frame and
  // rounds to none.
  advance(3.0);
  EXPECT_EQ(director()->getTotalFrames() - start, 180u);
  advance(0.001);  // less than half a frame: nothing
  EXPECT_EQ(director()->getTotalFrames() - start, 180u);
}

}  // namespace
