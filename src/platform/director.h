#pragma once
// The director: owns the scene stack, the frame loop, the scheduler, the action manager and
// the event dispatcher, and maps the window (frame) onto the design resolution.
//
// mainLoop(dt): the game-thread queue, the scheduler (which steps actions first), pending
// scene changes, drawing, then the autorelease pool is drained.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/renderer.h"

namespace engine {

class ActionManager;
class EventDispatcher;
class Scene;
class Scheduler;
class LayerColor;

enum class ResolutionPolicy {
  ShowAll,   // the whole design area is visible, letterboxed; one uniform scale
  NoBorder,  // the frame is filled, one uniform scale; part of the design area may be cut
  ExactFit,  // stretched to the frame, scales differ per axis
};

enum class AppEvent { EnteredBackground, CameToForeground, Ending };

class Director {
 public:
  static constexpr double kFrameSeconds = 1.0 / 60.0;

  static Director* getInstance();
  Director(const Director&) = delete;
  Director& operator=(const Director&) = delete;

  // --- scenes (changes take effect at the next frame, after the scheduler) ---
  void runWithScene(Scene* scene);
  void replaceScene(Scene* scene);
  // A fade to `color` and back over `duration`; the new scene takes over at half time.
  void replaceSceneWithFade(Scene* scene, float duration, Color3B color = Color3B::black());
  // The running scene stays underneath (not running, keeping its actions and timers).
  void pushScene(Scene* scene);
  void pushSceneWithFade(Scene* scene, float duration, Color3B color = Color3B::black());
  void popScene();
  void popSceneWithFade(float duration, Color3B color = Color3B::black());
  // The scene changes asked for so far take effect now, outside a frame: a scene replaced this
  // way is not updated again (a frame would update it once more before the change).
  void applySceneChanges();
  // Ends at the next frame: every scene leaves with clean-up; then isEnded() is true.
  void end();
  bool isEnded() const { return ended_; }
  Scene* getRunningScene() const { return running_; }
  size_t getSceneCount() const { return stack_.size(); }
  bool isInTransition() const { return fade_ != nullptr; }

  // --- frame ---
  void mainLoop(float dt);
  // The manual clock: whole frames of 1/60 s covering `seconds` (rounded to the nearest frame).
  void advance(double seconds);
  uint64_t getTotalFrames() const { return frames_; }
  double getTotalTime() const { return totalTime_; }
  float getDeltaTime() const { return lastDt_; }
  // Called at the start of every frame with its time step, before anything of the frame runs
  // (a recorder notes the step; a replayer checks it). Empty removes it.
  void setFrameObserver(std::function<void(float dt)> observer) { frameObserver_ = std::move(observer); }

  // Hosts stop calling mainLoop while the animation is stopped (background).
  void stopAnimation() { animating_ = false; }
  void startAnimation() { animating_ = true; }
  bool isAnimating() const { return animating_; }

  // --- application state, heard by whoever registers (the settings store flushes) ---
  using AppEventListener = std::function<void(AppEvent)>;
  int addAppEventListener(AppEventListener listener);
  void removeAppEventListener(int id);
  void applicationDidEnterBackground();
  void applicationWillEnterForeground();

  // --- services ---
  Scheduler* getScheduler() const { return scheduler_.get(); }
  ActionManager* getActionManager() const { return actionManager_.get(); }
  EventDispatcher* getEventDispatcher() const { return dispatcher_.get(); }
  // Thread-safe: the function runs on the game thread at the start of the next frame.
  static void runOnGameThread(std::function<void()> fn);

  // --- rendering and resolution ---
  // Not owned; null draws nothing (the headless default).
  void setRenderer(Renderer* renderer) { renderer_ = renderer; }
  Renderer* getRenderer() const { return renderer_; }
  void setDesignResolutionSize(float width, float height, ResolutionPolicy policy = ResolutionPolicy::ShowAll);
  void setFrameSize(float width, float height);
  Size getFrameSize() const { return frameSize_; }
  // The design resolution (the size of the world every scene lays out in).
  Size getWinSize() const { return designSize_; }
  Size getVisibleSize() const;
  Vec2 getVisibleOrigin() const;
  ResolutionPolicy getResolutionPolicy() const { return policy_; }
  // Frame pixels per design point, per axis.
  Vec2 getViewScale() const { return viewScale_; }
  Rect getViewport() const { return viewport_; }
  // A point in frame (window) pixels, y down, to design coordinates, y up.
  Vec2 convertFrameToDesign(Vec2 framePoint) const;
  void setContentScaleFactor(float factor) { contentScaleFactor_ = factor > 0 ? factor : 1; }
  float getContentScaleFactor() const { return contentScaleFactor_; }
  void setClearColor(Color4B color) { clearColor_ = color; }
  // What the last frame drew (kept until the next frame's drawing).
  const DrawList& getDrawList() const { return drawList_; }

  // Back to a clean state: scenes left with clean-up, every timer, action and listener gone,
  // the pool drained, the clock at zero. Tests call it between cases.
  void reset();

 private:
  Director();
  ~Director();
  struct Fade;
  enum class Change { None, Replace, Push, Pop, End };
  void applyPendingChange();
  void queueChange(Change kind, Scene* scene);
  void dropPendingChanges();
  void switchTo(Scene* scene, Change kind);
  void updateFade(float dt);
  void drawScene();
  void updateViewport();
  void notifyApp(AppEvent event);

  std::unique_ptr<Scheduler> scheduler_;
  std::unique_ptr<ActionManager> actionManager_;
  std::unique_ptr<EventDispatcher> dispatcher_;
  std::vector<Scene*> stack_;  // retained; back() is the one running (or about to)
  Scene* running_ = nullptr;
  // Scene changes asked for since the last frame, applied in order (scenes retained).
  std::vector<std::pair<Change, Scene*>> pending_;
  std::unique_ptr<Fade> fade_;
  Renderer* renderer_ = nullptr;
  DrawList drawList_;
  Size designSize_{1920, 1080};
  Size frameSize_{1920, 1080};
  ResolutionPolicy policy_ = ResolutionPolicy::ShowAll;
  Vec2 viewScale_{1, 1};
  Rect viewport_{0, 0, 1920, 1080};
  float contentScaleFactor_ = 1;
  Color4B clearColor_{0, 0, 0, 255};
  uint64_t frames_ = 0;
  double totalTime_ = 0;
  float lastDt_ = 0;
  bool animating_ = true;
  bool ended_ = false;
  std::vector<std::pair<int, AppEventListener>> appListeners_;
  std::function<void(float)> frameObserver_;
  int nextAppListenerId_ = 1;
};

}  // namespace engine
