/*
 * Starts a particle emitter as soon as the layer is initialised. The emitter removes itself when
 * it has finished, while the layer stays until autoDismiss queues its removal.
 */
#include "ui/money_rain.h"

#include "config/globals.h"
#include "ui/util.h"
#include "platform/actions.h"
#include "platform/log.h"
#include "platform/media/particle_system.h"

using namespace engine;

MoneyRain* MoneyRain::create() { return createAutoreleased<MoneyRain>(); }

bool MoneyRain::init() {
  if (!Layer::init()) return false;
  drop();
  return true;
}

void MoneyRain::drop() {
  ParticleDefinition definition;
  // A missing file is logged by the loader; the rain then falls with the defaults below.
  definition.load(kParticleFile);
  // Set after load, so that these values win over the ones from the file.
  definition.sourcePosition = {-UtilUi::offsetX(), kFIXED_HEIGHT + UtilUi::offsetY() + 200};
  definition.positionVariance = {kFIXED_WIDTH + 2 * UtilUi::offsetX(), 0};
  definition.gravity = {0, -3000};
  definition.maxParticles = 300;
  definition.duration = 3.0f;
  definition.startSize = 128;
  definition.startSizeVariance = 32;
  definition.endSize = 200;
  ParticleSystem* emitter = ParticleSystem::createWithDefinition(definition);
  // A missing emitter does not fail init: the layer is still created, just without rain.
  if (!emitter) {
    log("MoneyRain: no emitter from \"%s\"", kParticleFile);
    return;
  }
  emitter->setName("emitter");
  emitter->setAutoRemoveOnFinish(true);
  emitter->setPosition(0, 0);
  addChild(emitter);
  emitter_ = emitter;
}

ParticleSystem* MoneyRain::getEmitter() const {
  // emitter_ keeps the object alive after it has left the layer, so the parent check is what tells
  // a running rain from a finished one.
  return emitter_ && emitter_->getParent() == this ? emitter_.get() : nullptr;
}

void MoneyRain::autoDismiss(float seconds) {
  if (ParticleSystem* emitter = getEmitter()) emitter->setDuration(seconds);
  // With seconds = 5 the emitter runs for 5 s and the layer goes after 7 s.
  runAction(Sequence::create({DelayTime::create(seconds + 2.0f), RemoveSelf::create()}));
}
