/*
 * Reads a particle effect from a property list, simulates it on the CPU and draws it as one batch
 * of triangles. load() fills a definition; initWithDefinition() takes its texture, derives the
 * emission rate and starts the system. From then on update() emits, ages and moves the particles,
 * and draw() builds quads from the state update() left. Until a definition has been taken,
 * update() and resetSystem() do nothing.
 */
#include "platform/media/particle_system.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include <json/value.h>

#include "platform/log.h"
#include "platform/media/plist.h"
#include "platform/media/texture_store.h"
#include "platform/storage/file_utils.h"
#include "platform/texture.h"

namespace engine {

namespace {

// Maps OpenGL blend constants. ok is only ever cleared, so one flag can collect the outcome of
// several calls.
BlendFactor glFactor(int gl, bool& ok) {
  switch (gl) {
    case 0: return BlendFactor::Zero;
    case 1: return BlendFactor::One;
    case 770: return BlendFactor::SrcAlpha;
    case 771: return BlendFactor::OneMinusSrcAlpha;
    case 774: return BlendFactor::DstColor;
    case 775: return BlendFactor::OneMinusDstColor;
    default: ok = false; return BlendFactor::One;
  }
}

}  // namespace

// Everything is parsed into a local definition that replaces *this at the very end, so a failed
// load changes nothing. Unknown blend factors or a missing texture are only logged.
bool ParticleDefinition::load(const std::string& plistFile) {
  std::string path = FileUtils::shared().fullPathForFilename(plistFile);
  if (path.empty()) {
    log("ParticleSystem: no file \"%s\" along the search paths", plistFile.c_str());
    return false;
  }
  auto text = FileUtils::shared().getStringFromFile(path);
  Json::Value d;
  std::string error;
  if (!text || !media::parsePlist(*text, d, error) || !d.isObject()) {
    log("ParticleSystem: \"%s\" is not a property list (%s)", path.c_str(), text ? error.c_str() : "unreadable");
    return false;
  }
  std::string missing, notFinite;
  // Accepts a number or a string that begins with one, so "12px" reads as 12 and "abc" counts as
  // missing. The first missing key and the first non-finite one are remembered for the checks
  // further down, and the fallback stands in meanwhile.
  auto num = [&](const char* key, float fallback) -> float {
    const Json::Value& v = d[key];
    float f = fallback;
    bool found = false;
    if (v.isNumeric()) {
      f = v.asFloat();
      found = true;
    } else if (v.isString()) {
      char* end = nullptr;
      f = std::strtof(v.asCString(), &end);
      found = end != v.asCString();
    }
    if (!found) {
      if (missing.empty()) missing = key;
      return fallback;
    }
    // NaN or an overflow would spread into every particle (and cannot become an int).
    if (!std::isfinite(f)) {
      if (notFinite.empty()) notFinite = key;
      return fallback;
    }
    return f;
  };
  // Casting a float beyond int's range is undefined behaviour, so such values become -1, which the
  // emitter check and glFactor() both reject.
  auto whole = [](float v) { return std::fabs(v) < 1e9f ? static_cast<int>(v) : -1; };
  auto color = [&](const char* prefix, Color4F fallback) {
    std::string p(prefix);
    return Color4F{num((p + "Red").c_str(), fallback.r), num((p + "Green").c_str(), fallback.g),
                   num((p + "Blue").c_str(), fallback.b), num((p + "Alpha").c_str(), fallback.a)};
  };
  ParticleDefinition out;
  out.emitterType = whole(num("emitterType", 0));
  out.duration = num("duration", -1);
  out.maxParticles = whole(num("maxParticles", 0));
  out.angle = num("angle", 90);
  out.angleVariance = num("angleVariance", 0);
  out.life = num("particleLifespan", 1);
  out.lifeVariance = num("particleLifespanVariance", 0);
  out.startSize = num("startParticleSize", 10);
  out.startSizeVariance = num("startParticleSizeVariance", 0);
  out.endSize = num("finishParticleSize", out.startSize);
  out.endSizeVariance = num("finishParticleSizeVariance", 0);
  out.sourcePosition = {num("sourcePositionx", 0), num("sourcePositiony", 0)};
  out.positionVariance = {num("sourcePositionVariancex", 0), num("sourcePositionVariancey", 0)};
  out.startColor = color("startColor", {1, 1, 1, 1});
  out.startColorVariance = color("startColorVariance", {0, 0, 0, 0});
  out.endColor = color("finishColor", {1, 1, 1, 0});
  out.endColorVariance = color("finishColorVariance", {0, 0, 0, 0});
  // Optional groups: spins, and the keys of the mode not in use.
  std::string required = missing;
  // Keys missing up to here make the load fail; those missing from here on just take their
  // fallbacks. notFinite is not reset, so a NaN in an optional key still rejects the file.
  missing.clear();
  out.startSpin = num("rotationStart", 0);
  out.startSpinVariance = num("rotationStartVariance", 0);
  // Without an end spin the start spin is used, so a particle with no spin variance keeps its
  // rotation.
  out.endSpin = num("rotationEnd", out.startSpin);
  out.endSpinVariance = num("rotationEndVariance", 0);
  out.speed = num("speed", 0);
  out.speedVariance = num("speedVariance", 0);
  out.gravity = {num("gravityx", 0), num("gravityy", 0)};
  out.radialAccel = num("radialAcceleration", 0);
  out.radialAccelVariance = num("radialAccelVariance", 0);
  out.tangentialAccel = num("tangentialAcceleration", 0);
  out.tangentialAccelVariance = num("tangentialAccelVariance", 0);
  out.maxRadius = num("maxRadius", 0);
  out.maxRadiusVariance = num("maxRadiusVariance", 0);
  out.minRadius = num("minRadius", 0);
  out.rotatePerSecond = num("rotatePerSecond", 0);
  out.rotatePerSecondVariance = num("rotatePerSecondVariance", 0);
  if (!required.empty()) {
    log("ParticleSystem: \"%s\" lacks the number \"%s\"", path.c_str(), required.c_str());
    return false;
  }
  if (!notFinite.empty()) {
    log("ParticleSystem: \"%s\" holds no finite number under \"%s\"", path.c_str(), notFinite.c_str());
    return false;
  }
  // A life of 0 passes, but initWithDefinition() then sets the emission rate to 0 and nothing is
  // emitted.
  if ((out.emitterType != 0 && out.emitterType != 1) || out.maxParticles <= 0 || out.maxParticles > 100000 ||
      !std::isfinite(out.life) || out.life < 0) {
    log("ParticleSystem: \"%s\" has an unusable emitter (type %d, %d particles, life %g)", path.c_str(),
        out.emitterType, out.maxParticles, static_cast<double>(out.life));
    return false;
  }
  bool blendOk = true;
  // Read after the checks above, so absent factors fall back to 770/771, source alpha over one
  // minus source alpha, without an error.
  int src = whole(num("blendFuncSource", 770)), dst = whole(num("blendFuncDestination", 771));
  out.blend = {glFactor(src, blendOk), glFactor(dst, blendOk)};
  if (!blendOk) {
    log("ParticleSystem: \"%s\" has unknown blend factors %d/%d; normal blending used", path.c_str(), src, dst);
    out.blend = BlendFunc::alphaNonPremultiplied();
  }
  if (d["textureFileName"].isString() && !d["textureFileName"].asString().empty()) {
    std::string name = d["textureFileName"].asString();
    // A texture next to the property list wins over one of the same name along the search paths.
    std::string beside = media::folderOf(path) + name;
    out.texture = FileUtils::shared().isFileExist(beside) ? beside : FileUtils::shared().fullPathForFilename(name);
    if (out.texture.empty()) log("ParticleSystem: \"%s\" names the texture \"%s\", which is missing", path.c_str(), name.c_str());
  }
  *this = out;
  return true;
}

ParticleSystem* ParticleSystem::create(const std::string& plistFile) { return createAutoreleased<ParticleSystem>(plistFile); }

ParticleSystem* ParticleSystem::createWithDefinition(const ParticleDefinition& definition) {
  auto* p = createAutoreleased<ParticleSystem>();
  if (p) p->initWithDefinition(definition);
  return p;
}

bool ParticleSystem::init() {
  // Each system gets its own seed (12345, then 20264, and so on), so effects created together
  // differ, while the same creation order gives the same seeds in every run. The atomic keeps
  // seeds distinct across threads.
  static std::atomic<uint32_t> seeds{12345};
  rng_.seed(seeds.fetch_add(7919));
  setAnchorPoint({0.5f, 0.5f});
  active_ = false;
  return true;
}

bool ParticleSystem::init(const std::string& plistFile) {
  init();
  ParticleDefinition def;
  if (def.load(plistFile)) initWithDefinition(def);
  return true;  // an empty system stands in for a broken file
}

bool ParticleSystem::initWithDefinition(const ParticleDefinition& definition) {
  def_ = definition;
  if (texture_) texture_->release();
  texture_ = def_.texture.empty() ? nullptr : TextureCache::shared().addImage(def_.texture);
  // This reference is given back by the destructor or by the next initWithDefinition().
  if (texture_) texture_->retain();
  // Particles per second that keep about maxParticles alive: 100 particles living 2 seconds give
  // 50.
  emissionRate_ = def_.life > 0 ? static_cast<float>(def_.maxParticles) / def_.life : 0;
  loaded_ = true;
  resetSystem();
  return true;
}

ParticleSystem::~ParticleSystem() {
  if (texture_) texture_->release();
}

void ParticleSystem::describe(Json::Value& out) const {
  out["particles"] = static_cast<Json::UInt64>(particles_.size());
  out["active"] = active_;
}

// Shrinking drops the particles at the end of the array at once; a negative count is taken as 0.
void ParticleSystem::setTotalParticles(int count) {
  def_.maxParticles = std::max(0, count);
  if (particles_.size() > static_cast<size_t>(def_.maxParticles)) particles_.resize(def_.maxParticles);
}

// Ends emission only. Living particles run out their time in update(), which then removes the node
// if autoRemove_ is set.
void ParticleSystem::stopSystem() {
  active_ = false;
  elapsed_ = def_.duration;
  emitCounter_ = 0;
}

void ParticleSystem::resetSystem() {
  if (!loaded_) return;
  active_ = true;
  elapsed_ = 0;
  emitCounter_ = 0;
  particles_.clear();
}

// Without this scheduling update() would not be called each frame, and nothing would be emitted or
// moved.
void ParticleSystem::onEnter() {
  Node::onEnter();
  scheduleUpdate();
}

// Spreads evenly around base: 90 with variance 20 gives 70 to 110. A zero variance draws nothing
// from the generator.
float ParticleSystem::random(float base, float variance) {
  if (variance == 0) return base;
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  return base + variance * d(rng_);
}

// Life is drawn first because every per-second change below divides by it; a particle without a
// positive life is not created.
void ParticleSystem::emit() {
  Particle p;
  p.life = std::max(0.0f, random(def_.life, def_.lifeVariance));
  if (p.life <= 0) return;
  p.pos = {random(def_.sourcePosition.x, def_.positionVariance.x), random(def_.sourcePosition.y, def_.positionVariance.y)};
  // The emitter's centre without the position variance, from which update() measures radial
  // directions and orbits.
  p.start = def_.sourcePosition;
  auto clamp01 = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  Color4F s{clamp01(random(def_.startColor.r, def_.startColorVariance.r)), clamp01(random(def_.startColor.g, def_.startColorVariance.g)),
            clamp01(random(def_.startColor.b, def_.startColorVariance.b)), clamp01(random(def_.startColor.a, def_.startColorVariance.a))};
  Color4F e{clamp01(random(def_.endColor.r, def_.endColorVariance.r)), clamp01(random(def_.endColor.g, def_.endColorVariance.g)),
            clamp01(random(def_.endColor.b, def_.endColorVariance.b)), clamp01(random(def_.endColor.a, def_.endColorVariance.a))};
  p.color = s;
  // Change per second: alpha going from 1 to 0 over 2 seconds gives -0.5.
  p.deltaColor = {(e.r - s.r) / p.life, (e.g - s.g) / p.life, (e.b - s.b) / p.life, (e.a - s.a) / p.life};
  p.size = std::max(0.0f, random(def_.startSize, def_.startSizeVariance));
  // A negative end size means that the particle keeps its start size.
  float endSize = def_.endSize < 0 ? p.size : std::max(0.0f, random(def_.endSize, def_.endSizeVariance));
  p.deltaSize = (endSize - p.size) / p.life;
  p.rotation = random(def_.startSpin, def_.startSpinVariance);
  p.deltaRotation = (random(def_.endSpin, def_.endSpinVariance) - p.rotation) / p.life;
  float a = degreesToRadians(random(def_.angle, def_.angleVariance));
  if (def_.emitterType == 0) {
    float speed = random(def_.speed, def_.speedVariance);
    p.dir = {std::cos(a) * speed, std::sin(a) * speed};
    p.radialAccel = random(def_.radialAccel, def_.radialAccelVariance);
    p.tangentialAccel = random(def_.tangentialAccel, def_.tangentialAccelVariance);
  } else {
    // In this mode the particle circles the emitter while its radius runs from the start value to
    // minRadius over its life.
    p.radius = random(def_.maxRadius, def_.maxRadiusVariance);
    p.deltaRadius = (def_.minRadius - p.radius) / p.life;
    p.angle = a;
    // Holds radians per second despite its name, because update() adds it to an angle in radians:
    // 90 in the file becomes about 1.57.
    p.degreesPerSecond = degreesToRadians(random(def_.rotatePerSecond, def_.rotatePerSecondVariance));
  }
  particles_.push_back(p);
}

void ParticleSystem::update(float dt) {
  if (!loaded_) return;
  if (active_ && emissionRate_ > 0) {
    float rate = 1.0f / emissionRate_;
    // Time is saved up only while there is room, so a full system does not burst when places
    // become free.
    if (particles_.size() < static_cast<size_t>(def_.maxParticles)) emitCounter_ += dt;
    // rate is the interval between particles. At 50 per second it is 0.02, so a step of 0.05 emits
    // two and carries 0.01 over. The interval is spent even when emit() creates nothing.
    while (particles_.size() < static_cast<size_t>(def_.maxParticles) && emitCounter_ > rate) {
      emit();
      emitCounter_ -= rate;
    }
    elapsed_ += dt;
    // A negative duration never ends by itself. A duration of 0 stops after the first step, whose
    // particles still live on.
    if (def_.duration >= 0 && elapsed_ >= def_.duration) stopSystem();
  }
  for (size_t i = 0; i < particles_.size();) {
    Particle& p = particles_[i];
    p.life -= dt;
    if (p.life <= 0) {
      // The last particle fills the gap, which avoids shifting the rest but does not keep their
      // order. i stays put so that the moved particle gets its own step.
      particles_[i] = particles_.back();
      particles_.pop_back();
      continue;
    }
    if (def_.emitterType == 0) {
      Vec2 offset = p.pos - p.start;
      float len = offset.length();
      // A particle exactly at the centre has no direction; the zero vector avoids a division by
      // zero and leaves only gravity acting.
      Vec2 radial = len > 0 ? offset * (1.0f / len) : Vec2();
      Vec2 tangential(-radial.y, radial.x);
      Vec2 accel = def_.gravity + radial * p.radialAccel + tangential * p.tangentialAccel;
      // Velocity is updated before position, so the new speed already counts in this step.
      p.dir += accel * dt;
      p.pos += p.dir * dt;
    } else {
      p.angle += p.degreesPerSecond * dt;
      p.radius += p.deltaRadius * dt;
      // Position is computed afresh from angle and radius, so the offset drawn in emit() has no
      // lasting effect here. With the minus signs, angle 0 lies to the left of the centre.
      p.pos = {p.start.x - std::cos(p.angle) * p.radius, p.start.y - std::sin(p.angle) * p.radius};
    }
    p.color.r += p.deltaColor.r * dt;
    p.color.g += p.deltaColor.g * dt;
    p.color.b += p.deltaColor.b * dt;
    p.color.a += p.deltaColor.a * dt;
    p.size = std::max(0.0f, p.size + p.deltaSize * dt);
    p.rotation += p.deltaRotation * dt;
    ++i;
  }
  // Must stay the last statement, because removal from the parent can destroy this object.
  if (!active_ && particles_.empty() && autoRemove_ && getParent()) removeFromParentAndCleanup(true);
}

void ParticleSystem::draw(DrawList& list, const AffineTransform& world) {
  if (particles_.empty() || getDisplayedOpacity() == 0) return;
  // The buffer is a member so that its capacity is reused from frame to frame.
  vertices_.clear();
  vertices_.reserve(particles_.size() * 6);
  const float opacity = getDisplayedOpacity() / 255.0f;
  const Color3B& tint = getDisplayedColor();
  // Particles sit around the anchor, where the emitter is.
  Vec2 origin = getAnchorPointInPoints();
  for (const Particle& p : particles_) {
    Color4F c = p.color;
    // The node's colour scales the particle's: red 0.5 under a tint of 128 gives about 0.25.
    // Opacity scales alpha alone.
    Color4B col = Color4F{c.r * tint.r / 255.0f, c.g * tint.g / 255.0f, c.b * tint.b / 255.0f, c.a * opacity}.toColor4B();
    float h = p.size / 2, r = degreesToRadians(p.rotation);
    float cs = std::cos(r), sn = std::sin(r);
    Vec2 centre = origin + p.pos;
    // Turns a corner about the particle's centre, clockwise for positive angles with y up: at 90
    // degrees (1, 0) goes to (0, -1).
    auto corner = [&](float x, float y) { return Vec2(centre.x + x * cs + y * sn, centre.y - x * sn + y * cs); };
    Vertex bl{corner(-h, -h), {0, 1}, col}, br{corner(h, -h), {1, 1}, col}, tl{corner(-h, h), {0, 0}, col},
        tr{corner(h, h), {1, 0}, col};
    // Two triangles share the diagonal from br to tl, hence six vertices per particle, as reserved
    // above.
    vertices_.insert(vertices_.end(), {bl, br, tl, tl, br, tr});
  }
  // One batch is enough because all particles share the texture and blend mode.
  Triangles t;
  t.texture = texture_;
  t.vertices = vertices_.data();
  t.count = vertices_.size();
  t.transform = world;
  t.blend = def_.blend;
  list.add(t);
}

}  // namespace engine
