#pragma once
// The concrete actions. Every create() returns an autoreleased action (null on bad input).
#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/action.h"
#include "platform/geometry.h"

namespace engine {

class Animation;
class SpriteFrame;

// --- containers ---

// Runs its parts one after another; each gets its own share of the total time.
class Sequence : public ActionInterval {
 public:
  static Sequence* create(std::initializer_list<FiniteTimeAction*> actions);
  static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
  bool init(const std::vector<FiniteTimeAction*>& actions);
  ~Sequence() override;
  Action* clone() const override;
  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;

 private:
  std::vector<FiniteTimeAction*> actions_;
  std::vector<double> starts_;
  size_t current_ = 0;
  bool currentStarted_ = false;
};

// Runs its parts together; lasts as long as the longest.
class Spawn : public ActionInterval {
 public:
  static Spawn* create(std::initializer_list<FiniteTimeAction*> actions);
  static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
  bool init(const std::vector<FiniteTimeAction*>& actions);
  ~Spawn() override;
  Action* clone() const override;
  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;

 private:
  std::vector<FiniteTimeAction*> actions_;
  std::vector<bool> finished_;
};

class Repeat : public ActionInterval {
 public:
  static Repeat* create(FiniteTimeAction* action, unsigned times);
  bool init(FiniteTimeAction* action, unsigned times);
  ~Repeat() override;
  Action* clone() const override;
  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;

 private:
  FiniteTimeAction* inner_ = nullptr;
  unsigned times_ = 0, count_ = 0;
};

class RepeatForever : public Action {
 public:
  static RepeatForever* create(ActionInterval* action);
  bool init(ActionInterval* action);
  ~RepeatForever() override;
  Action* clone() const override;
  void startWithTarget(Node* target) override;
  void stop() override;
  void step(float dt) override;
  bool isDone() const override { return false; }

 private:
  ActionInterval* inner_ = nullptr;
};

// Runs an action on another node (the one given), as part of this node's timeline.
class TargetedAction : public ActionInterval {
 public:
  static TargetedAction* create(Node* target, FiniteTimeAction* action);
  bool init(Node* target, FiniteTimeAction* action);
  ~TargetedAction() override;
  Action* clone() const override;
  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;

 private:
  Node* forced_ = nullptr;  // retained
  FiniteTimeAction* inner_ = nullptr;
};

// --- instants ---

class CallFunc : public ActionInstant {
 public:
  static CallFunc* create(std::function<void()> fn);
  bool init(std::function<void()> fn);
  Action* clone() const override;

 protected:
  void execute() override;

 private:
  std::function<void()> fn_;
};

// Like CallFunc, handing the callback the node that runs it.
class CallFuncN : public ActionInstant {
 public:
  static CallFuncN* create(std::function<void(Node*)> fn);
  bool init(std::function<void(Node*)> fn);
  Action* clone() const override;

 protected:
  void execute() override;

 private:
  std::function<void(Node*)> fn_;
};

class Show : public ActionInstant {
 public:
  static Show* create();
  bool init() { return true; }
  Action* clone() const override { return create(); }

 protected:
  void execute() override;
};

class Hide : public ActionInstant {
 public:
  static Hide* create();
  bool init() { return true; }
  Action* clone() const override { return create(); }

 protected:
  void execute() override;
};

class ToggleVisibility : public ActionInstant {
 public:
  static ToggleVisibility* create();
  bool init() { return true; }
  Action* clone() const override { return create(); }

 protected:
  void execute() override;
};

class RemoveSelf : public ActionInstant {
 public:
  static RemoveSelf* create(bool cleanup = true);
  bool init(bool cleanup) { cleanup_ = cleanup; return true; }
  Action* clone() const override { return create(cleanup_); }

 protected:
  void execute() override;

 private:
  bool cleanup_ = true;
};

class Place : public ActionInstant {
 public:
  static Place* create(Vec2 position);
  bool init(Vec2 position) { position_ = position; return true; }
  Action* clone() const override { return create(position_); }

 protected:
  void execute() override;

 private:
  Vec2 position_;
};

// Mirrors a sprite horizontally (vertically); on other nodes it does nothing.
class FlipX : public ActionInstant {
 public:
  static FlipX* create(bool flipped);
  bool init(bool flipped) { flipped_ = flipped; return true; }
  Action* clone() const override { return create(flipped_); }

 protected:
  void execute() override;

 private:
  bool flipped_ = false;
};

class FlipY : public ActionInstant {
 public:
  static FlipY* create(bool flipped);
  bool init(bool flipped) { flipped_ = flipped; return true; }
  Action* clone() const override { return create(flipped_); }

 protected:
  void execute() override;

 private:
  bool flipped_ = false;
};

// --- intervals ---

class DelayTime : public ActionInterval {
 public:
  static DelayTime* create(float duration);
  bool init(float duration) { return initWithDuration(duration); }
  Action* clone() const override { return create(duration_); }
};

class MoveBy : public ActionInterval {
 public:
  static MoveBy* create(float duration, Vec2 delta);
  bool init(float duration, Vec2 delta);
  Action* clone() const override { return create(duration_, delta_); }
  void startWithTarget(Node* target) override;
  void update(float t) override;

 protected:
  Vec2 delta_, start_;
};

class MoveTo : public MoveBy {
 public:
  static MoveTo* create(float duration, Vec2 position);
  bool init(float duration, Vec2 position);
  Action* clone() const override { return create(duration_, end_); }
  void startWithTarget(Node* target) override;

 private:
  Vec2 end_;
};

class ScaleTo : public ActionInterval {
 public:
  static ScaleTo* create(float duration, float scale) { return create(duration, scale, scale); }
  static ScaleTo* create(float duration, float sx, float sy);
  bool init(float duration, float sx, float sy);
  Action* clone() const override { return create(duration_, endX_, endY_); }
  void startWithTarget(Node* target) override;
  void update(float t) override;

 protected:
  float startX_ = 1, startY_ = 1, endX_ = 1, endY_ = 1;
};

// Multiplies the scale at the start by the factors.
class ScaleBy : public ScaleTo {
 public:
  static ScaleBy* create(float duration, float scale) { return create(duration, scale, scale); }
  static ScaleBy* create(float duration, float sx, float sy);
  bool init(float duration, float sx, float sy);
  Action* clone() const override { return create(duration_, factorX_, factorY_); }
  void startWithTarget(Node* target) override;

 private:
  float factorX_ = 1, factorY_ = 1;
};

// Turns from the current rotation to the given one, linearly (no shortest-path wrap).
class RotateTo : public ActionInterval {
 public:
  static RotateTo* create(float duration, float degrees);
  bool init(float duration, float degrees);
  Action* clone() const override { return create(duration_, end_); }
  void startWithTarget(Node* target) override;
  void update(float t) override;

 protected:
  float start_ = 0, end_ = 0;
};

class RotateBy : public RotateTo {
 public:
  static RotateBy* create(float duration, float degrees);
  bool init(float duration, float degrees);
  Action* clone() const override { return create(duration_, delta_); }
  void startWithTarget(Node* target) override;

 private:
  float delta_ = 0;
};

class FadeTo : public ActionInterval {
 public:
  static FadeTo* create(float duration, uint8_t opacity);
  bool init(float duration, uint8_t opacity);
  Action* clone() const override { return create(duration_, end_); }
  void startWithTarget(Node* target) override;
  void update(float t) override;

 protected:
  uint8_t start_ = 255, end_ = 255;
};

class FadeIn : public FadeTo {
 public:
  static FadeIn* create(float duration);
  Action* clone() const override { return create(duration_); }
};

class FadeOut : public FadeTo {
 public:
  static FadeOut* create(float duration);
  Action* clone() const override { return create(duration_); }
};

class TintTo : public ActionInterval {
 public:
  static TintTo* create(float duration, uint8_t r, uint8_t g, uint8_t b);
  bool init(float duration, Color3B color);
  Action* clone() const override { return create(duration_, end_.r, end_.g, end_.b); }
  void startWithTarget(Node* target) override;
  void update(float t) override;

 private:
  Color3B start_, end_;
};

class TintBy : public ActionInterval {
 public:
  static TintBy* create(float duration, int16_t dr, int16_t dg, int16_t db);
  bool init(float duration, int16_t dr, int16_t dg, int16_t db);
  Action* clone() const override { return create(duration_, dr_, dg_, db_); }
  void startWithTarget(Node* target) override;
  void update(float t) override;

 private:
  Color3B start_;
  int16_t dr_ = 0, dg_ = 0, db_ = 0;
};

class JumpBy : public ActionInterval {
 public:
  static JumpBy* create(float duration, Vec2 delta, float height, int jumps);
  bool init(float duration, Vec2 delta, float height, int jumps);
  Action* clone() const override { return create(duration_, delta_, height_, jumps_); }
  void startWithTarget(Node* target) override;
  void update(float t) override;

 protected:
  Vec2 start_, delta_;
  float height_ = 0;
  int jumps_ = 1;
};

class JumpTo : public JumpBy {
 public:
  static JumpTo* create(float duration, Vec2 position, float height, int jumps);
  bool init(float duration, Vec2 position, float height, int jumps);
  Action* clone() const override { return create(duration_, end_, height_, jumps_); }
  void startWithTarget(Node* target) override;

 private:
  Vec2 end_;
};

struct BezierConfig {
  Vec2 controlPoint1;
  Vec2 controlPoint2;
  Vec2 endPosition;
};

// A cubic Bézier path; the points are relative to the start.
class BezierBy : public ActionInterval {
 public:
  static BezierBy* create(float duration, const BezierConfig& config);
  bool init(float duration, const BezierConfig& config);
  Action* clone() const override { return create(duration_, config_); }
  void startWithTarget(Node* target) override;
  void update(float t) override;

 protected:
  BezierConfig config_;
  BezierConfig relative_;
  Vec2 start_;
};

// The same with absolute points.
class BezierTo : public BezierBy {
 public:
  static BezierTo* create(float duration, const BezierConfig& config);
  Action* clone() const override { return create(duration_, config_); }
  void startWithTarget(Node* target) override;
};

// A turn about the vertical axis (the node's turn-Y angle) from startAngle by deltaAngle.
class OrbitCamera : public ActionInterval {
 public:
  static OrbitCamera* create(float duration, float startAngle, float deltaAngle);
  bool init(float duration, float startAngle, float deltaAngle);
  Action* clone() const override { return create(duration_, start_, delta_); }
  void update(float t) override;

 private:
  float start_ = 0, delta_ = 0;
};

// Drives a ProgressTimer's percentage (from its value at the start, or from `from`).
class ProgressTo : public ActionInterval {
 public:
  static ProgressTo* create(float duration, float percent);
  bool init(float duration, float percent);
  Action* clone() const override { return create(duration_, to_); }
  void startWithTarget(Node* target) override;
  void update(float t) override;

 protected:
  float from_ = 0, to_ = 0;
};

class ProgressFromTo : public ProgressTo {
 public:
  static ProgressFromTo* create(float duration, float fromPercent, float toPercent);
  Action* clone() const override { return create(duration_, fixedFrom_, to_); }
  void startWithTarget(Node* target) override;

 private:
  float fixedFrom_ = 0;
};

// Every `step` seconds the target jumps to its start position plus a uniform random offset
// within ±strength per axis; at the end it is back at the start.
class Shake : public ActionInterval {
 public:
  static Shake* create(float duration, float strengthX, float strengthY, float step);
  bool init(float duration, float strengthX, float strengthY, float step);
  Action* clone() const override { return create(duration_, strengthX_, strengthY_, step_); }
  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;
  // The shake's own generator (the game's random stream is left alone); tests seed it.
  static void setRandomSeed(unsigned seed);

 private:
  float strengthX_ = 0, strengthY_ = 0, step_ = 0;
  Vec2 start_;
  double nextChange_ = 0;
};

// Steps a sprite through the frames of an animation.
class Animate : public ActionInterval {
 public:
  static Animate* create(Animation* animation);
  bool init(Animation* animation);
  ~Animate() override;
  Action* clone() const override;
  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;
  Animation* getAnimation() const { return animation_; }

 private:
  Animation* animation_ = nullptr;
  SpriteFrame* original_ = nullptr;
  int lastFrame_ = -1;
};

// --- easing: wraps an interval and reshapes its time ---

class ActionEase : public ActionInterval {
 public:
  bool init(ActionInterval* inner);
  ~ActionEase() override;
  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;
  ActionInterval* getInnerAction() const { return inner_; }

 protected:
  virtual float ease(float t) const = 0;
  ActionInterval* inner_ = nullptr;
};

class EaseSineIn : public ActionEase {
 public:
  static EaseSineIn* create(ActionInterval* action);
  Action* clone() const override;

 protected:
  float ease(float t) const override;
};

class EaseSineOut : public ActionEase {
 public:
  static EaseSineOut* create(ActionInterval* action);
  Action* clone() const override;

 protected:
  float ease(float t) const override;
};

class EaseSineInOut : public ActionEase {
 public:
  static EaseSineInOut* create(ActionInterval* action);
  Action* clone() const override;

 protected:
  float ease(float t) const override;
};

class EaseBackIn : public ActionEase {
 public:
  static EaseBackIn* create(ActionInterval* action);
  Action* clone() const override;

 protected:
  float ease(float t) const override;
};

class EaseBackOut : public ActionEase {
 public:
  static EaseBackOut* create(ActionInterval* action);
  Action* clone() const override;

 protected:
  float ease(float t) const override;
};

class EaseBackInOut : public ActionEase {
 public:
  static EaseBackInOut* create(ActionInterval* action);
  Action* clone() const override;

 protected:
  float ease(float t) const override;
};

// t^rate (in), 1-(1-t)^rate (out) and the two halves (in-out).
class EaseRate : public ActionEase {
 public:
  enum class Mode { In, Out, InOut };
  static EaseRate* create(ActionInterval* action, float rate, Mode mode);
  bool init(ActionInterval* action, float rate, Mode mode);
  Action* clone() const override;

 protected:
  float ease(float t) const override;

 private:
  float rate_ = 2;
  Mode mode_ = Mode::In;
};

}  // namespace engine
