#pragma once
// A rain of coins from above the top edge: a layer holding one particle emitter made from
// "psx_money_rain.plist", then set for a three-second rain of 300 coins across the screen.
#include "platform/scene.h"

namespace engine {
class ParticleSystem;
}

class MoneyRain : public engine::Layer {
 public:
  static constexpr const char* kParticleFile = "psx_money_rain.plist";

  static MoneyRain* create();
  bool init() override;
  const char* getKind() const override { return "MoneyRain"; }

  void drop();
  // The rain lasts seconds; the layer removes itself 2 s after that.
  void autoDismiss(float seconds);

  // Null once it has finished and removed itself.
  engine::ParticleSystem* getEmitter() const;

 private:
  engine::RefPtr<engine::ParticleSystem> emitter_;
};
