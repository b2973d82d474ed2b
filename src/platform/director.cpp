#include "platform/director.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "platform/action_manager.h"
#include "platform/event_dispatcher.h"
#include "platform/game_thread.h"
#include "platform/log.h"
#include "platform/ref.h"
#include "platform/scene.h"
#include "platform/scheduler.h"

namespace engine {

namespace {
// Summed frame steps can land just short of a deadline. With this slack a 0.5 s fade counts as
// finished at 0.49995.
constexpr double kTimeEpsilon = 1e-4;
}

// A fade in progress. The cover grows opaque over the first half, the scenes change at the
// midpoint (handedOver), and the cover clears over the second half.
struct Director::Fade {
  Scene* target = nullptr;  // retained; null for a pop
  Change kind = Change::Replace;
  float duration = 0;
  double elapsed = 0;
  bool handedOver = false;
  Color3B color;
};

Director* Director::getInstance() {
  // Never destroyed: nodes released during static destruction still find their services.
  static Director* instance = new Director();
  return instance;
}

Director::Director()
    : scheduler_(std::make_unique<Scheduler>()),
      actionManager_(std::make_unique<ActionManager>()),
      dispatcher_(std::make_unique<EventDispatcher>()) {
  ActionManager* actions = actionManager_.get();
  // Actions advance through the scheduler like any other update, so reset() has to register this
  // again after unscheduling everything.
  scheduler_->scheduleUpdate(actions, Scheduler::kPrioritySystem, false, [actions](float dt) { actions->update(dt); });
  updateViewport();
}

Director::~Director() = default;

// --- scenes ---

void Director::runWithScene(Scene* scene) {
  assertGameThread();
  if (!scene) {
    log("Director::runWithScene: no scene");
    return;
  }
  // The queue is checked as well: a second call before the first frame finds an empty stack but
  // must still count as a replacement.
  if (!stack_.empty() || !pending_.empty()) {
    log("Director::runWithScene: a scene already runs; replacing it");
    replaceScene(scene);
    return;
  }
  queueChange(Change::Replace, scene);
}

void Director::queueChange(Change kind, Scene* scene) {
  assertGameThread();
  // This reference belongs to the queue. applyPendingChange or dropPendingChanges gives it back.
  if (scene) scene->retain();
  pending_.emplace_back(kind, scene);
}

void Director::dropPendingChanges() {
  std::vector<std::pair<Change, Scene*>> dropped;
  // Swapped out first, because releasing a scene can run code that queues a new change, which
  // would disturb the loop.
  dropped.swap(pending_);
  for (auto& [kind, scene] : dropped)
    if (scene) scene->release();
}

void Director::replaceScene(Scene* scene) {
  if (!scene) {
    log("Director::replaceScene: no scene");
    return;
  }
  // A fade under way is completed at once: a step longer than its whole duration passes both the
  // midpoint and the end in one call. With a duration of 0.5 and 0.1 elapsed, the step of 1.5
  // gives 1.6.
  if (fade_) updateFade(static_cast<float>(fade_->duration + 1));
  queueChange(Change::Replace, scene);
}

void Director::pushScene(Scene* scene) {
  if (!scene) {
    log("Director::pushScene: no scene");
    return;
  }
  if (fade_) updateFade(static_cast<float>(fade_->duration + 1));
  queueChange(Change::Push, scene);
}

void Director::popScene() {
  // Completing the fade first decides what is popped: with A running and B fading in by a push,
  // the stack becomes A, B and the pop then removes B.
  if (fade_) updateFade(static_cast<float>(fade_->duration + 1));
  queueChange(Change::Pop, nullptr);
}

void Director::end() {
  // Changes asked for earlier are dropped, so the end is the next one applied. Those queued after
  // it are discarded by applyPendingChange.
  dropPendingChanges();
  queueChange(Change::End, nullptr);
}

void Director::replaceSceneWithFade(Scene* scene, float duration, Color3B color) {
  if (!scene) {
    log("Director::replaceSceneWithFade: no scene");
    return;
  }
  // Without a running scene there is nothing to fade from, so the change is made plainly, as it is
  // for a duration of zero or less.
  if (duration <= 0 || !running_) return replaceScene(scene);
  if (fade_) updateFade(static_cast<float>(fade_->duration + 1));
  fade_ = std::make_unique<Fade>();
  scene->retain();
  fade_->target = scene;
  fade_->kind = Change::Replace;
  fade_->duration = duration;
  fade_->color = color;
  // Input stays off for the whole fade. updateFade turns it on again, as do the end of the
  // director and reset().
  dispatcher_->setEnabled(false);
  // The outgoing scene hears of its exit now, half a fade before the switch, and switchTo leaves
  // the notice out while fade_ is set.
  running_->onExitTransitionDidStart();
}

void Director::pushSceneWithFade(Scene* scene, float duration, Color3B color) {
  if (!scene) {
    log("Director::pushSceneWithFade: no scene");
    return;
  }
  if (duration <= 0 || !running_) return pushScene(scene);
  if (fade_) updateFade(static_cast<float>(fade_->duration + 1));
  fade_ = std::make_unique<Fade>();
  scene->retain();
  fade_->target = scene;
  fade_->kind = Change::Push;
  fade_->duration = duration;
  fade_->color = color;
  dispatcher_->setEnabled(false);
  running_->onExitTransitionDidStart();
}

void Director::popSceneWithFade(float duration, Color3B color) {
  // Popping the last scene ends the director, and that happens without a fade.
  if (duration <= 0 || stack_.size() < 2) return popScene();
  if (fade_) updateFade(static_cast<float>(fade_->duration + 1));
  fade_ = std::make_unique<Fade>();
  fade_->kind = Change::Pop;
  fade_->duration = duration;
  fade_->color = color;
  dispatcher_->setEnabled(false);
  running_->onExitTransitionDidStart();
}

// Takes the old scene out, updates the stack and enters the new one. onEnterTransitionDidFinish is
// left to the callers: applyPendingChange sends it directly, updateFade only when the cover has
// cleared.
void Director::switchTo(Scene* scene, Change kind) {
  Scene* old = running_;
  switch (kind) {
    case Change::Replace:
      if (old) {
        if (!fade_) old->onExitTransitionDidStart();  // a fade announced it at its start
        old->onExit();
        old->cleanup();
        stack_.back() = scene;
        scene->retain();
        old->release();
      } else {
        stack_.push_back(scene);
        scene->retain();
      }
      running_ = scene;
      break;
    case Change::Push:
      if (old) {
        if (!fade_) old->onExitTransitionDidStart();  // a fade announced it at its start
        // No cleanup and no release here, unlike a replacement: the old scene stays on the stack
        // and is entered again when the new one is popped.
        old->onExit();
      }
      stack_.push_back(scene);
      scene->retain();
      running_ = scene;
      break;
    case Change::Pop:
      if (stack_.size() < 2) {
        // Popping the last scene ends, like end(): what was asked after it is dropped.
        dropPendingChanges();
        switchTo(nullptr, Change::End);
        return;
      }
      if (!fade_) old->onExitTransitionDidStart();
      old->onExit();
      old->cleanup();
      stack_.pop_back();
      old->release();
      running_ = stack_.back();
      break;
    case Change::End: {
      // A fade still under way would otherwise bring its scene back after the end.
      if (fade_) {
        if (fade_->target) fade_->target->release();
        fade_.reset();
        dispatcher_->setEnabled(true);
      }
      // Sent before any scene exits, so listeners still find the running scene in place.
      notifyApp(AppEvent::Ending);
      if (running_) {
        // Only the top scene gets the exit calls. Those below had theirs when they were covered,
        // and just need cleaning up.
        running_->onExitTransitionDidStart();
        running_->onExit();
      }
      std::vector<Scene*> scenes;
      scenes.swap(stack_);
      for (auto it = scenes.rbegin(); it != scenes.rend(); ++it) {
        (*it)->cleanup();
        (*it)->release();
      }
      running_ = nullptr;
      ended_ = true;
      // Returns before the shared tail, which needs a running scene to enter.
      return;
    }
    case Change::None: return;
  }
  dispatcher_->markSceneGraphDirty();
  running_->onEnter();
}

void Director::applySceneChanges() {
  assertGameThread();
  applyPendingChange();
}

void Director::applyPendingChange() {
  // Changes a scene asks for while entering wait for the next frame.
  std::vector<std::pair<Change, Scene*>> batch;
  batch.swap(pending_);
  // Separates a batch that ends the director from one queued after an earlier end: the first loses
  // its remaining changes, the second is applied.
  const bool wasEnded = ended_;
  for (auto& [kind, scene] : batch) {
    // Once this batch has ended the director, the rest of it is dropped.
    if (!ended_ || wasEnded) {
      switchTo(scene, kind);
      if (running_ && kind != Change::End) running_->onEnterTransitionDidFinish();
    }
    // Dropped changes pass here too, since the queue's reference has to be returned either way.
    if (scene) scene->release();
  }
}

void Director::updateFade(float dt) {
  if (!fade_) return;
  fade_->elapsed += dt;
  // handedOver makes the switch happen once, although every later step is past the midpoint too.
  if (!fade_->handedOver && fade_->elapsed >= fade_->duration / 2.0 - kTimeEpsilon) {
    fade_->handedOver = true;
    switchTo(fade_->target, fade_->kind);
    if (!fade_) return;  // the change ended the director
  }
  if (fade_->elapsed >= fade_->duration - kTimeEpsilon) {
    // fade_ is emptied and input restored before the callback, so a scene may start another fade
    // from it without that fade being cleared or its input block undone.
    std::unique_ptr<Fade> done = std::move(fade_);
    dispatcher_->setEnabled(true);
    if (running_) running_->onEnterTransitionDidFinish();
    if (done->target) done->target->release();
  }
}

// --- frame ---

void Director::mainLoop(float dt) {
  assertGameThread();
  if (frameObserver_) frameObserver_(dt);
  lastDt_ = dt;
  ++frames_;
  totalTime_ += dt;
  GameThreadQueue::shared().drain();
  if (!ended_) scheduler_->update(dt);
  applyPendingChange();
  updateFade(dt);
  drawScene();
  AutoreleasePool::shared().drain();
}

void Director::advance(double seconds) {
  // Rounds to whole frames: a time worth 2.4 frames runs 2, and one worth 2.5 runs 3.
  long frames = std::lround(seconds / kFrameSeconds);
  for (long i = 0; i < frames; ++i) mainLoop(static_cast<float>(kFrameSeconds));
}

void Director::drawScene() {
  drawList_.clear();
  if (running_) running_->visit(drawList_, AffineTransform::identity());
  if (fade_) {
    double half = fade_->duration / 2.0;
    // Rises from 0 to 1 and falls back. For a 1 s fade the cover has alpha 0.5 (127 of 255) at
    // 0.25 s, 1 at 0.5 s and 0.5 again at 0.75 s.
    double alpha = fade_->elapsed < half ? fade_->elapsed / half : 1.0 - (fade_->elapsed - half) / half;
    alpha = std::clamp(alpha, 0.0, 1.0);
    drawList_.setGlobalZ(FLT_MAX);
    drawList_.add(ColorQuad{{0, 0, designSize_.width, designSize_.height},
                            AffineTransform::identity(),
                            {fade_->color.r, fade_->color.g, fade_->color.b, static_cast<uint8_t>(alpha * 255)},
                            BlendFunc::alphaNonPremultiplied()});
  }
  // The draw list is built even without a renderer, so a headless run visits the scene just the
  // same.
  if (!renderer_) return;
  FrameInfo info{designSize_, frameSize_, viewport_, viewScale_.x, clearColor_};
  renderer_->beginFrame(info);
  drawList_.submit(*renderer_);
  renderer_->endFrame();
}

// --- application state ---

int Director::addAppEventListener(AppEventListener listener) {
  int id = nextAppListenerId_++;
  appListeners_.emplace_back(id, std::move(listener));
  return id;
}

void Director::removeAppEventListener(int id) {
  appListeners_.erase(std::remove_if(appListeners_.begin(), appListeners_.end(),
                                     [id](const auto& entry) { return entry.first == id; }),
                      appListeners_.end());
}

void Director::notifyApp(AppEvent event) {
  // Works on a copy, so listeners may add or remove listeners while being called. One removed
  // during the round still gets this event.
  auto listeners = appListeners_;
  for (auto& [id, fn] : listeners)
    if (fn) fn(event);
}

void Director::applicationDidEnterBackground() {
  stopAnimation();
  notifyApp(AppEvent::EnteredBackground);
}

void Director::applicationWillEnterForeground() {
  startAnimation();
  notifyApp(AppEvent::CameToForeground);
}

// The job runs when the next mainLoop drains the queue, before that frame's updates.
void Director::runOnGameThread(std::function<void()> fn) { GameThreadQueue::shared().post(std::move(fn)); }

// --- resolution ---

void Director::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
  // updateViewport divides by these numbers, so zero, negative, infinite and NaN sizes are refused
  // and the previous size stays.
  if (!(width > 0 && height > 0 && std::isfinite(width) && std::isfinite(height))) {
    log("Director: design resolution %gx%g refused", static_cast<double>(width), static_cast<double>(height));
    return;
  }
  designSize_ = {width, height};
  policy_ = policy;
  updateViewport();
}

void Director::setFrameSize(float width, float height) {
  if (!(width > 0 && height > 0 && std::isfinite(width) && std::isfinite(height))) {
    log("Director: frame size %gx%g refused", static_cast<double>(width), static_cast<double>(height));
    return;
  }
  frameSize_ = {width, height};
  updateViewport();
}

// For a 1920x1080 design in a 1280x960 frame the scales are 0.667 and 0.889. ShowAll takes the
// smaller, giving a 1280x720 viewport with bars of 120 above and below. NoBorder takes the larger,
// giving 1706.7x960 with 213.3 cut off at each side.
void Director::updateViewport() {
  float sx = frameSize_.width / designSize_.width, sy = frameSize_.height / designSize_.height;
  switch (policy_) {
    case ResolutionPolicy::ShowAll: sx = sy = std::min(sx, sy); break;
    case ResolutionPolicy::NoBorder: sx = sy = std::max(sx, sy); break;
    case ResolutionPolicy::ExactFit: break;
  }
  viewScale_ = {sx, sy};
  float w = designSize_.width * sx, h = designSize_.height * sy;
  viewport_ = {(frameSize_.width - w) / 2, (frameSize_.height - h) / 2, w, h};
}

Size Director::getVisibleSize() const {
  // Only NoBorder hides part of the design. In the 1280x960 example 1440x1080 units remain
  // visible, starting at (240, 0).
  if (policy_ == ResolutionPolicy::NoBorder)
    return {frameSize_.width / viewScale_.x, frameSize_.height / viewScale_.y};
  return designSize_;
}

Vec2 Director::getVisibleOrigin() const {
  Size v = getVisibleSize();
  return {(designSize_.width - v.width) / 2, (designSize_.height - v.height) / 2};
}

// Frame y runs down and design y runs up, hence the flip. In the ShowAll example, frame point
// (640, 240) gives x = 640 / 0.667 = 960 and y = (960 - 240 - 120) / 0.667 = 900.
Vec2 Director::convertFrameToDesign(Vec2 p) const {
  return {(p.x - viewport_.origin.x) / viewScale_.x, (frameSize_.height - p.y - viewport_.origin.y) / viewScale_.y};
}

// --- tests ---

void Director::reset() {
  // Cleared before the end is applied, so none of these listeners hears the Ending event.
  appListeners_.clear();
  if (fade_) {
    if (fade_->target) fade_->target->release();
    fade_.reset();
  }
  dropPendingChanges();
  ended_ = false;
  queueChange(Change::End, nullptr);
  // Applied directly instead of waiting for a frame, so the old scenes are gone before the
  // services below are emptied.
  applyPendingChange();
  ended_ = false;
  dispatcher_->removeAllEventListeners();
  dispatcher_->setEnabled(true);
  actionManager_->removeAllActions();
  scheduler_->unscheduleAll();
  GameThreadQueue::shared().drain();
  AutoreleasePool::shared().drain();
  AutoreleasePool::shared().drain();
  ActionManager* actions = actionManager_.get();
  // unscheduleAll removed the action manager's update along with the rest; without this line no
  // action would advance after a reset.
  scheduler_->scheduleUpdate(actions, Scheduler::kPrioritySystem, false, [actions](float dt) { actions->update(dt); });
  scheduler_->setTimeScale(1);
  frames_ = 0;
  totalTime_ = 0;
  lastDt_ = 0;
  animating_ = true;
  designSize_ = {1920, 1080};
  frameSize_ = {1920, 1080};
  policy_ = ResolutionPolicy::ShowAll;
  contentScaleFactor_ = 1;
  updateViewport();
  // Cleared a second time, since scene clean-up and the drained jobs may have added listeners
  // meanwhile.
  appListeners_.clear();
  drawList_.clear();
}

}  // namespace engine
