#pragma once
// Particle systems from plist definitions (gravity or radial emitters; the keys are those
// of the particle files: emitterType, duration, maxParticles, angle, speed, gravity, life,
// sizes, colours, spins, source position and spread, blend factors, textureFileName).
// Particles live in the node's space. Randomness has its own generator, so the game's
// lrand48 sequence is untouched.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/node.h"
#include "platform/renderer.h"

namespace engine {

class Texture2D;

struct ParticleDefinition {
  int emitterType = 0;  // 0 gravity, 1 radial
  float duration = -1;  // -1: forever
  int maxParticles = 100;
  float angle = 90, angleVariance = 0;
  float speed = 0, speedVariance = 0;
  Vec2 gravity;
  float radialAccel = 0, radialAccelVariance = 0, tangentialAccel = 0, tangentialAccelVariance = 0;
  float maxRadius = 0, maxRadiusVariance = 0, minRadius = 0, rotatePerSecond = 0, rotatePerSecondVariance = 0;
  float life = 1, lifeVariance = 0;
  float startSize = 10, startSizeVariance = 0, endSize = 10, endSizeVariance = 0;
  float startSpin = 0, startSpinVariance = 0, endSpin = 0, endSpinVariance = 0;
  Vec2 sourcePosition, positionVariance;
  Color4F startColor, startColorVariance{0, 0, 0, 0}, endColor, endColorVariance{0, 0, 0, 0};
  BlendFunc blend = BlendFunc::alphaNonPremultiplied();
  std::string texture;  // resolved path of the texture ("" none)

  // Reads a plist file; false (one log line) when missing or malformed.
  bool load(const std::string& plistFile);
};

class ParticleSystem : public Node {
 public:
  // Never null: a missing or malformed file gives an empty system that emits nothing.
  static ParticleSystem* create(const std::string& plistFile);
  static ParticleSystem* createWithDefinition(const ParticleDefinition& definition);
  bool init() override;
  bool init(const std::string& plistFile);
  bool initWithDefinition(const ParticleDefinition& definition);
  ~ParticleSystem() override;
  const char* getKind() const override { return "ParticleSystem"; }
  void describe(Json::Value& out) const override;

  bool isLoaded() const { return loaded_; }
  const ParticleDefinition& getDefinition() const { return def_; }
  void setDuration(float seconds) { def_.duration = seconds; }
  float getDuration() const { return def_.duration; }
  void setPosVar(Vec2 spread) { def_.positionVariance = spread; }
  Vec2 getPosVar() const { return def_.positionVariance; }
  void setSourcePosition(Vec2 p) { def_.sourcePosition = p; }
  void setStartSize(float size) { def_.startSize = size; }
  void setEndSize(float size) { def_.endSize = size; }
  void setGravity(Vec2 g) { def_.gravity = g; }
  void setSpeed(float speed) { def_.speed = speed; }
  void setLife(float life) { def_.life = life; }
  void setTotalParticles(int count);
  int getTotalParticles() const { return def_.maxParticles; }
  // Particles per second (by default total particles / life).
  void setEmissionRate(float rate) { emissionRate_ = rate; }
  float getEmissionRate() const { return emissionRate_; }
  void setBlendFunc(const BlendFunc& blend) { def_.blend = blend; }
  const BlendFunc& getBlendFunc() const { return def_.blend; }
  void setAutoRemoveOnFinish(bool on) { autoRemove_ = on; }
  bool isAutoRemoveOnFinish() const { return autoRemove_; }

  // Stops emitting (living particles run out); resetSystem starts over.
  void stopSystem();
  void resetSystem();
  bool isActive() const { return active_; }
  size_t getParticleCount() const { return particles_.size(); }

  void onEnter() override;
  void update(float dt) override;
  void draw(DrawList& list, const AffineTransform& world) override;

 private:
  struct Particle {
    Vec2 pos, start, dir;
    float radialAccel = 0, tangentialAccel = 0;
    float angle = 0, degreesPerSecond = 0, radius = 0, deltaRadius = 0;
    Color4F color, deltaColor;
    float size = 0, deltaSize = 0, rotation = 0, deltaRotation = 0, life = 0;
  };
  float random(float base, float variance);
  void emit();
  ParticleDefinition def_;
  Texture2D* texture_ = nullptr;  // retained
  std::vector<Particle> particles_;
  std::vector<Vertex> vertices_;
  std::minstd_rand rng_;
  float emissionRate_ = 0, emitCounter_ = 0, elapsed_ = 0;
  bool active_ = true, autoRemove_ = false, loaded_ = false;
};

}  // namespace engine
