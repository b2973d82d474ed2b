#pragma once
// A rain of coins from above the top edge: a layer holding one particle emitter made from
// "psx_money_rain.plist" with the settings below.
#include <functional>
#include <string>

#include "platform/scene.h"

class MoneyRain : public engine::Layer {
 public:
  struct EmitterSettings {
    std::string file = "psx_money_rain.plist";
    engine::Vec2 sourcePosition;
    engine::Vec2 sourcePositionVariance;
    engine::Vec2 gravity{0, -3000};
    int totalParticles = 300;
    float duration = 3.0f;
    float startSize = 128, startSizeVariance = 32;
    float endSize = 200;
    bool autoRemoveOnFinish = true;
  };
  // Makes the emitter node from the settings; the media layer installs the real particle
  // system. The default is a stand-in node that lives for the duration and draws nothing.
  using EmitterFactory = std::function<engine::Node*(const EmitterSettings&)>;
  static void setEmitterFactory(EmitterFactory factory);
  // The emitter's duration changed after creation (the stand-in simply re-times itself).
  using DurationSetter = std::function<void(engine::Node* emitter, float seconds)>;
  static void setDurationSetter(DurationSetter setter);

  static MoneyRain* create();
  bool init() override;
  const char* getKind() const override { return "MoneyRain"; }

  void drop();
  // The rain lasts seconds; the layer removes itself 2 s after that.
  void autoDismiss(float seconds);

  engine::Node* getEmitter() const { return emitter_; }
  const EmitterSettings& getSettings() const { return settings_; }

 private:
  engine::Node* emitter_ = nullptr;  // child; may have removed itself
  EmitterSettings settings_;
};
