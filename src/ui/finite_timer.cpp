/*
 * Runs countdowns whose only lasting state is a start second in the settings store. Each check
 * reads that second, compares it with the clock and either refreshes the bar and text or calls
 * stop(), which shows the finished state and reports through onStop. prepare() has to come first,
 * as it sets the period, builds the bar and label and starts checking. consume() and stamp() write
 * a new start second and restart the checks. CCFiniteTimerMS keeps this cycle but adds a faster
 * callback for its tenths digit.
 */
#include "ui/finite_timer.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "data/user_default_sql.h"
#include "ui/util.h"
#include "platform/label.h"
#include "platform/log.h"
#include "platform/progress_timer.h"
#include "platform/sprite.h"
#include "platform/storage/settings_store.h"

using namespace engine;

namespace {

// A start second read from a damaged settings file can be anywhere in the 64-bit range: the
// subtraction saturates instead of overflowing (far past: the period is over).
int64_t secondsSince(int64_t begin) {
  int64_t elapsed = 0;
  if (__builtin_sub_overflow(UtilUi::getREALTIME(), begin, &elapsed))
    return begin < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return elapsed;
}

int64_t secondsLeft(float period, int64_t elapsed) {
  double left = static_cast<double>(period) - static_cast<double>(elapsed);
  // The negated test also sends a NaN to 0, which a plain left <= 0 would let through.
  if (!(left > 0)) return 0;
  // Converting a double of 2^63 or more to int64_t is undefined, so it is capped before the cast.
  if (left >= 0x1p63) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(left);
}

}  // namespace

CCFiniteTimer* CCFiniteTimer::create() { return createAutoreleased<CCFiniteTimer>(); }

void CCFiniteTimer::buildBar() {
  if (!conf_.withBar) {
    // With a zero size, prepare() places the label at the node's own origin.
    setContentSize({0, 0});
    return;
  }
  Sprite* picture = UtilUi::create(conf_.barPicture, conf_.fromSheet);
  if (!picture) {
    log("CCFiniteTimer: no bar picture \"%s\"", conf_.barPicture.c_str());
    setContentSize({0, 0});
    return;
  }
  Size size = picture->getContentSize();
  bar_ = ProgressTimer::create(picture);
  bar_->setType(ProgressTimer::Type::Bar);
  // Midpoint x = 0 with a change rate in x only makes the bar grow from its left edge to the
  // right.
  bar_->setMidpoint({0, 0.5f});
  bar_->setBarChangeRate({1, 0});
  bar_->setAnchorPoint({0, 0.5f});
  bar_->setPosition(0, size.height / 2);
  bar_->setPercentage(0);
  addChild(bar_);
  setContentSize(size);
}

void CCFiniteTimer::prepare(const wwFTConf& conf) {
  conf_ = conf;
  // Hours become seconds: 0.5 gives a period of 1800.
  period_ = conf_.hours * 3600.0f;
  // Comes before the label is placed, because buildBar() sets the content size the label is
  // centred in.
  buildBar();
  setAnchorPoint({0.5f, 0.5f});
  label_ = conf_.font.empty() ? Label::createWithSystemFont("", "Arial", 30) : Label::createWithBMFont(conf_.font, "");
  if (!label_) label_ = Label::createWithSystemFont("", "Arial", 30);
  label_->setPosition(getContentSize().width / 2, getContentSize().height / 2);
  addChild(label_);
  updateLabel(0);
  start();
}

void CCFiniteTimer::start() {
  // The first check comes a second later. If no period is stored, that check ends the timer, so
  // onStop is called even though nothing was counted.
  change2Status(1);
  unschedule("check");
  schedule([this](float dt) { check(dt); }, 1.0f, "check");
}

// With a period of 7200 s begun 1800 s ago, the bar shows 25 and remaining is 5400. A stored 0
// means no period, and a period of zero or less counts as over. remaining is written only when the
// result is true.
bool CCFiniteTimer::progress(int64_t& remaining) {
  int64_t begin = _read();
  if (begin == 0) return false;
  int64_t elapsed = secondsSince(begin);
  // The clamp holds the bar at 0 when the clock stands before the start second.
  double fraction = period_ > 0 ? std::clamp(static_cast<double>(elapsed) / period_, 0.0, 1.0) : 1.0;
  if (bar_) bar_->setPercentage(static_cast<float>(fraction * 100));
  if (fraction >= 1.0) return false;
  remaining = secondsLeft(period_, elapsed);
  return true;
}

void CCFiniteTimer::check(float) {
  int64_t remaining = 0;
  if (!progress(remaining)) {
    stop();
    return;
  }
  updateLabel(remaining);
}

void CCFiniteTimer::consume() {
  _save(UtilUi::getREALTIME());
  start();
}

void CCFiniteTimer::stamp() {
  UserDefaultSQL::store().setString(conf_.key, UtilUi::int2Str(UtilUi::getREALTIME()));
  start();
}

void CCFiniteTimer::stop() {
  // The check is removed before onStop runs, so a callback that calls consume() keeps the new
  // check it schedules.
  unschedule("check");
  change2Status(2);
  if (conf_.onStop) conf_.onStop(0);
}

void CCFiniteTimer::change2Status(int status) {
  if (status == 1) {
    if (bar_) bar_->setPercentage(0);
    if (label_) label_->setVisible(true);
    // Zero is a placeholder until the first check; a formatter receives this 0 as well.
    updateLabel(0);
  } else {
    if (bar_) bar_->setPercentage(100);
    if (label_) label_->setVisible(false);
  }
}

ProgressTimer* CCFiniteTimer::getProgressTimer() { return bar_; }
Label* CCFiniteTimer::getTimerLabel() { return label_; }

// A missing key reads as "0", which progress() takes as no period.
int64_t CCFiniteTimer::_read() { return UtilUi::atollEx(UserDefaultSQL::store().getString(conf_.key, "0")); }

void CCFiniteTimer::_save(int64_t seconds) {
  auto& store = UserDefaultSQL::store();
  store.setString(conf_.key, UtilUi::int2Str(seconds));
  // Flushed at once, unlike in stamp(), so a period begun by consume() does not wait for a later
  // flush.
  store.flush();
}

// Hours are not wrapped into days: 3725 gives "01:02:05" and 360000 gives "100:00:00".
std::string CCFiniteTimer::formatHMS(int64_t seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>((seconds % 3600) / 60), static_cast<long long>(seconds % 60));
  return text;
}

void CCFiniteTimer::updateLabel(int64_t seconds) {
  // A formatter takes over the display entirely, and label_ keeps the text it had.
  if (conf_.formatter) {
    conf_.formatter(seconds);
    return;
  }
  if (label_) label_->setString(formatHMS(seconds));
}

// ---- CCFiniteTimerMS --------------------------------------------------------------------

CCFiniteTimerMS* CCFiniteTimerMS::create() { return createAutoreleased<CCFiniteTimerMS>(); }

void CCFiniteTimerMS::prepare(const wwFTConf& conf) {
  conf_ = conf;
  // The period comes from conf_.seconds here; conf_.hours plays no part.
  period_ = static_cast<float>(conf_.seconds);
  buildBar();
  setAnchorPoint({0.5f, 0.5f});
  label_ = Label::createWithBMFont(conf_.font, "00:00");
  if (!label_) {
    log("CCFiniteTimerMS: no bitmap font \"%s\"; using the system font", conf_.font.c_str());
    label_ = Label::createWithSystemFont("00:00", "Arial", 30);
  }
  label_->setPosition(getContentSize().width / 2, getContentSize().height / 2);
  addChild(label_);
  start();
}

// Writes the label directly instead of through updateLabel(), so a formatter is not called for
// this timer.
void CCFiniteTimerMS::change2Status(int status) {
  if (status == 1) {
    if (bar_) bar_->setPercentage(0);
    if (label_) {
      label_->setString("00:00");
      label_->setVisible(true);
    }
  } else {
    if (bar_) bar_->setPercentage(100);
    if (label_) label_->setVisible(false);
  }
}

void CCFiniteTimerMS::check(float) {
  int64_t remaining = 0;
  if (!progress(remaining)) {
    stop();
    return;
  }
  // Each whole-second check rewinds the digit to 10; checkMS() lowers it before printing, so the
  // first text after a check shows 9.
  tenths_ = 10;
  schedule([this](float dt) { checkMS(dt); }, 0.1f, "checkMS");
}

void CCFiniteTimerMS::checkMS(float) {
  int64_t remaining = secondsLeft(period_, secondsSince(_read()));
  // Stops at 0 if more than ten ticks fall between two checks, which keeps a minus sign out of the
  // text. With 5 s left and tenths_ at 10, the text becomes "05:09".
  tenths_ = std::max(0, tenths_ - 1);
  char text[48];
  std::snprintf(text, sizeof text, "%02lld:0%d", static_cast<long long>(remaining % 60), tenths_);
  if (label_) label_->setString(text);
}

void CCFiniteTimerMS::stop() {
  CCFiniteTimer::stop();
  // The base class knows only "check"; left scheduled, checkMS() would go on rewriting the hidden
  // label.
  unschedule("checkMS");
}
