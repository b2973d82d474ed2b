/*
 * Wraps an interval action so that it runs over the same duration at an uneven pace. ActionEase
 * starts, stops and updates the inner action; a subclass supplies ease(), either one of the fixed
 * curves chosen at compile time or a power with a rate chosen at run time.
 */
#pragma once
// Easing: wraps an interval action and reshapes its time.
#include "platform/action.h"
#include "platform/ref.h"

namespace engine {

class ActionEase : public ActionInterval {
 public:
  bool init(ActionInterval* inner);
  ~ActionEase() override;
  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;
  ActionInterval* getInnerAction() const { return inner_; }

 protected:
  // Called only for t below 1. The result may lie outside 0 to 1 and reaches the inner update() as
  // it is.
  virtual float ease(float t) const = 0;
  // Retained from init() until the destructor.
  ActionInterval* inner_ = nullptr;
};

// The fixed curves; every one maps 0 to 0 and 1 to 1.
enum class EaseCurve { SineIn, SineOut, SineInOut, BackIn, BackOut, BackInOut };
float easeCurve(EaseCurve curve, float t);

template <EaseCurve Curve>
class Ease final : public ActionEase {
 public:
  static Ease* create(ActionInterval* action) { return createAutoreleased<Ease>(action); }
  Action* clone() const override { return create(static_cast<ActionInterval*>(inner_->clone())); }

 protected:
  float ease(float t) const override { return easeCurve(Curve, t); }
};

using EaseSineIn = Ease<EaseCurve::SineIn>;
using EaseSineOut = Ease<EaseCurve::SineOut>;
using EaseSineInOut = Ease<EaseCurve::SineInOut>;
using EaseBackIn = Ease<EaseCurve::BackIn>;
using EaseBackOut = Ease<EaseCurve::BackOut>;
using EaseBackInOut = Ease<EaseCurve::BackInOut>;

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
  // The exponent; 1 leaves the time unchanged in all three modes.
  float rate_ = 2;
  Mode mode_ = Mode::In;
};

}  // namespace engine
