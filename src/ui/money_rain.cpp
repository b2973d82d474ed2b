#include "ui/money_rain.h"

#include "data/globals.h"
#include "data/util.h"
#include "platform/actions.h"
#include "platform/log.h"

using namespace engine;

namespace {

constexpr int kLifetimeTag = 0x5241;  // the stand-in emitter's own end

void retime(Node* emitter, float seconds) {
  emitter->stopActionByTag(kLifetimeTag);
  Action* end = Sequence::create({DelayTime::create(seconds), RemoveSelf::create()});
  end->setTag(kLifetimeTag);
  emitter->runAction(end);
}

Node* standInEmitter(const MoneyRain::EmitterSettings& settings) {
  Node* emitter = Node::create();
  emitter->setName("emitter");
  if (settings.autoRemoveOnFinish) retime(emitter, settings.duration);
  return emitter;
}

MoneyRain::EmitterFactory& factory() {
  static MoneyRain::EmitterFactory f = standInEmitter;
  return f;
}

MoneyRain::DurationSetter& durationSetter() {
  static MoneyRain::DurationSetter f = retime;
  return f;
}

}  // namespace

void MoneyRain::setEmitterFactory(EmitterFactory f) { factory() = f ? std::move(f) : EmitterFactory(standInEmitter); }
void MoneyRain::setDurationSetter(DurationSetter f) { durationSetter() = f ? std::move(f) : DurationSetter(retime); }

MoneyRain* MoneyRain::create() { return createAutoreleased<MoneyRain>(); }

bool MoneyRain::init() {
  if (!Layer::init()) return false;
  drop();
  return true;
}

void MoneyRain::drop() {
  settings_ = EmitterSettings();
  settings_.sourcePosition = {-Util::offsetX(), kFIXED_HEIGHT + Util::offsetY() + 200};
  settings_.sourcePositionVariance = {kFIXED_WIDTH + 2 * Util::offsetX(), 0};
  emitter_ = factory()(settings_);
  if (!emitter_) {
    log("MoneyRain: no emitter from \"%s\"", settings_.file.c_str());
    return;
  }
  emitter_->setPosition(0, 0);
  addChild(emitter_);
}

void MoneyRain::autoDismiss(float seconds) {
  settings_.duration = seconds;
  if (emitter_ && emitter_->getParent() == this) durationSetter()(emitter_, seconds);
  runAction(Sequence::create({DelayTime::create(seconds + 2.0f), RemoveSelf::create()}));
}
