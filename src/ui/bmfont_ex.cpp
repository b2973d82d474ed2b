/*
 * Shows a number as money and counts it upward until it meets a new target. update2Value() picks a
 * step and a time limit from the distance, then runs two callbacks side by side: _updateVar() adds
 * the step each frame, and _stopVar() ends the count at the limit by jumping to the target. A
 * lower value, or a call without animation, goes straight to that jump.
 */
#include "ui/bmfont_ex.h"

#include <limits>

#include "ui/util.h"

using namespace engine;

namespace {

// target − current for target above current, saturated: a count between far-apart 64-bit
// values (a negative start, a target near the limit) must not overflow.
int64_t gap(int64_t target, int64_t current) {
  int64_t diff = 0;
  return __builtin_sub_overflow(target, current, &diff) ? std::numeric_limits<int64_t>::max() : diff;
}

}  // namespace

// The step need not cover diff within the time: for 1000, step 3 over 1.0 s at 60 frames a second
// adds about 180, and _stopVar() supplies the rest.
CCBMFontEx::CountPlan CCBMFontEx::planFor(int64_t diff) {
  if (diff <= 100) return {1, 0.5f};
  if (diff <= 1000) return {3, 1.0f};
  if (diff <= 10000) return {11, 1.5f};
  if (diff <= 100000) return {111, 2.0f};
  return {1111, 2.0f};
}

CCBMFontEx* CCBMFontEx::create(int64_t value, const std::string& fontFile, bool dollar) {
  return createAutoreleased<CCBMFontEx>(value, fontFile, dollar);
}

bool CCBMFontEx::init(int64_t value, const std::string& fontFile, bool dollar) {
  TextStyle style;
  style.kind = FontKind::BMFont;
  style.font = fontFile;
  style.alignment = TextHAlignment::Left;
  style.maxLineWidth = 0;
  dollar_ = dollar;
  current_ = target_ = value;
  return Label::init(UtilUi::formatMoney2(value, dollar), style);
}

CCBMFontEx::~CCBMFontEx() = default;

void CCBMFontEx::showCurrent() { setString(UtilUi::formatMoney2(current_, dollar_)); }

bool CCBMFontEx::isCounting() const { return isScheduled("_updateVar"); }

void CCBMFontEx::setFntFile(const std::string& name) { setSystemFontName(name); }

void CCBMFontEx::update2Value(int64_t value, bool animate) {
  if (value == current_) return;
  target_ = value;
  if (target_ < current_ || !animate) {
    _stopVar(0);
    return;
  }
  // Clears both callbacks of a count still running; its old _stopVar would otherwise cut the new
  // count short.
  unscheduleAllCallbacks();
  stopAllActions();
  CountPlan plan = planFor(gap(target_, current_));
  step_ = plan.step;
  schedule([this](float dt) { _updateVar(dt); }, "_updateVar");
  scheduleOnce([this](float dt) { _stopVar(dt); }, plan.seconds, "_stopVar");
}

void CCBMFontEx::_updateVar(float) {
  // Adds a full step only while one still fits, so the count cannot pass target_.
  if (gap(target_, current_) >= step_) {
    current_ += step_;
  } else {
    current_ = target_;
    unschedule("_updateVar");
  }
  showCurrent();
}

void CCBMFontEx::_stopVar(float) {
  unschedule("_updateVar");
  current_ = target_;
  showCurrent();
}
