/*
 * Declares actions that change a node over a set time. Parameters are stored by create and init;
 * the state a run begins from is read later, in startWithTarget, so a part of a chain takes up the
 * node as the part before left it. From then on update(t) receives the share of the duration that
 * has passed and writes a value worked out from the stored start. Several pairs of relative and
 * absolute actions share one update, and the derived class fills in the end or the delta when it
 * starts. clone builds a fresh action from the stored parameters, not from the running state.
 */
#pragma once
// Actions that last a duration: moves, scales, turns, fades, tints, jumps, paths, progress,
// shake and frame animation.
#include <cstdint>

#include "platform/action.h"
#include "platform/geometry.h"

namespace engine {

class Animation;
class SpriteFrame;

// Adds no update of its own; its effect is the time it takes up, for instance between two parts of
// a sequence.
class DelayTime : public ActionInterval {
 public:
  static DelayTime* create(float duration);
  bool init(float duration) { return initWithDuration(duration); }
  Action* clone() const override { return create(duration_); }
};

// Writes the start plus a share of delta_ instead of adding to the current position, so two moves
// running on one node overwrite each other and do not add up.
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

// Acts as a MoveBy once started: delta_ becomes end_ minus the position found at that moment.
// clone passes end_, because delta_ depends on where a run began.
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
  // The start pair is read from the node at each start. The end pair is a parameter here, but
  // ScaleBy recomputes it at each start.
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
  // Kept apart from the end scale, which each start overwrites. With factor 2 a repeated run goes
  // from 1 to 2, then from 2 to 4.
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

// Here the inherited end_ is a result, filled in at each start, and delta_ is the parameter. A
// repeated turn by 90 therefore goes from 0 to 90, then from 90 to 180.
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

// Fades to 255 from the opacity the node has at the start. It does not set the node to 0 first, so
// a node that is already opaque shows no change.
class FadeIn : public FadeTo {
 public:
  static FadeIn* create(float duration);
  Action* clone() const override { return create(duration_); }
};

// Ends at opacity 0 and leaves the node's visible flag as it is.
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

// Takes signed changes, since a channel may go down as well as up. The stored start colour keeps
// the rounding and clamping of one update out of the next.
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

// Adds a row of equal arcs to a straight move. The height is measured from the straight line at
// that point, not from the start position.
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
  // At least 1 after init, which raises zero and negative counts.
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
  // The points update works with, refilled from config_ at each start. As config_ stays untouched,
  // BezierTo can turn its absolute points into offsets again on a later run, and clone can pass on
  // the given values.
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
  // Both are parameters. The node's own angle is not read, so the turn begins at start_ whatever
  // the angle was before.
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
  // from_ is read from the timer at the start of a run; to_ is the parameter.
  float from_ = 0, to_ = 0;
};

class ProgressFromTo : public ProgressTo {
 public:
  static ProgressFromTo* create(float duration, float fromPercent, float toPercent);
  Action* clone() const override { return create(duration_, fixedFrom_, to_); }
  void startWithTarget(Node* target) override;

 private:
  // Holds the given start percentage outside from_, which ProgressTo overwrites at each start.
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
  // Seconds into the run at which the next offset is due; 0 makes the first update pick one.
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
  // The frame shown before the run, retained here. Null when the animation does not ask for it to
  // be restored or the target has no frame to save.
  SpriteFrame* original_ = nullptr;
  // Index of the frame last set in this run, or -1 before the first, so that frame 0 also counts
  // as a change.
  int lastFrame_ = -1;
};

}  // namespace engine
