#include "assets/generator_detail.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "assets/art.h"
#include "assets/svg.h"

namespace mzo::assets::detail {

bool Worker::particle(const Entry& e, std::string& error) {
  // Every emitter writes the same keys; a preset gives the values, key=value options override.
  std::map<std::string, double> v = {
      {"emitterType", 0}, {"duration", -1}, {"maxParticles", 100}, {"angle", 90}, {"angleVariance", 30},
      {"speed", 200}, {"speedVariance", 50}, {"gravityx", 0}, {"gravityy", 0}, {"radialAcceleration", 0},
      {"radialAccelVariance", 0}, {"tangentialAcceleration", 0}, {"tangentialAccelVariance", 0},
      {"particleLifespan", 1.0}, {"particleLifespanVariance", 0.3}, {"startParticleSize", 32},
      {"startParticleSizeVariance", 8}, {"finishParticleSize", 8}, {"finishParticleSizeVariance", 0},
      {"rotationStart", 0}, {"rotationStartVariance", 0}, {"rotationEnd", 0}, {"rotationEndVariance", 0},
      {"sourcePositionx", 0}, {"sourcePositiony", 0}, {"sourcePositionVariancex", 0},
      {"sourcePositionVariancey", 0}, {"startColorRed", 1}, {"startColorGreen", 1}, {"startColorBlue", 1},
      {"startColorAlpha", 1}, {"startColorVarianceRed", 0}, {"startColorVarianceGreen", 0},
      {"startColorVarianceBlue", 0}, {"startColorVarianceAlpha", 0}, {"finishColorRed", 1},
      {"finishColorGreen", 1}, {"finishColorBlue", 1}, {"finishColorAlpha", 0}, {"finishColorVarianceRed", 0},
      {"finishColorVarianceGreen", 0}, {"finishColorVarianceBlue", 0}, {"finishColorVarianceAlpha", 0},
      {"maxRadius", 100}, {"maxRadiusVariance", 0}, {"minRadius", 0}, {"rotatePerSecond", 0},
      {"rotatePerSecondVariance", 0}, {"blendFuncSource", 770}, {"blendFuncDestination", 1}};
  std::string shape = "soft";
  Color tint{255, 255, 255, 255};
  const std::string& p = e.preset;
  auto set = [&](std::initializer_list<std::pair<const char*, double>> list) {
    for (auto& [k, val] : list) v[k] = val;
  };
  if (p == "fireworks") {
    set({{"duration", 0.15}, {"maxParticles", 200}, {"angle", 0}, {"angleVariance", 360}, {"speed", 320},
         {"speedVariance", 80}, {"gravityy", -300}, {"particleLifespan", 1.2}, {"startParticleSize", 24},
         {"finishParticleSize", 4}, {"startColorRed", 1}, {"startColorGreen", 0.8}, {"startColorBlue", 0.3},
         {"startColorVarianceRed", 0.3}, {"startColorVarianceGreen", 0.5}, {"startColorVarianceBlue", 0.7}});
    shape = "star";
  } else if (p == "rain") {
    set({{"duration", 3}, {"maxParticles", 300}, {"angle", 270}, {"angleVariance", 10}, {"speed", 300},
         {"gravityy", -3000}, {"particleLifespan", 2.0}, {"startParticleSize", 128},
         {"startParticleSizeVariance", 32}, {"finishParticleSize", 200}, {"finishColorAlpha", 1},
         {"rotationEnd", 360}, {"rotationEndVariance", 180}, {"blendFuncDestination", 771}});
    shape = "coin";
  } else if (p == "coins") {
    set({{"duration", 3}, {"maxParticles", 80}, {"angle", 90}, {"angleVariance", 40}, {"speed", 420},
         {"speedVariance", 120}, {"gravityy", -900}, {"particleLifespan", 1.4}, {"startParticleSize", 30},
         {"finishParticleSize", 30}, {"finishColorAlpha", 0.6}, {"blendFuncDestination", 771}});
    shape = "coin";
  } else if (p == "firefly") {
    set({{"maxParticles", 40}, {"angleVariance", 360}, {"speed", 30}, {"speedVariance", 20},
         {"particleLifespan", 3}, {"particleLifespanVariance", 1}, {"startParticleSize", 24},
         {"startParticleSizeVariance", 12}, {"finishParticleSize", 6}, {"startColorRed", 1},
         {"startColorGreen", 0.95}, {"startColorBlue", 0.5}, {"startColorAlpha", 0.9},
         {"sourcePositionVariancex", 200}, {"sourcePositionVariancey", 300}});
  } else if (p == "blood") {
    set({{"duration", 0.5}, {"maxParticles", 120}, {"angleVariance", 360}, {"speed", 180}, {"gravityy", -400},
         {"particleLifespan", 0.8}, {"startParticleSize", 26}, {"finishParticleSize", 10}, {"startColorRed", 0.8},
         {"startColorGreen", 0.05}, {"startColorBlue", 0.1}, {"finishColorRed", 0.4}, {"finishColorGreen", 0},
         {"finishColorBlue", 0}, {"blendFuncDestination", 771}});
  } else if (p == "stars") {
    set({{"emitterType", 1}, {"maxParticles", 60}, {"angleVariance", 360}, {"particleLifespan", 2},
         {"maxRadius", 160}, {"maxRadiusVariance", 40}, {"minRadius", 10}, {"rotatePerSecond", 90},
         {"rotatePerSecondVariance", 30}, {"startParticleSize", 28}, {"finishParticleSize", 4},
         {"startColorGreen", 0.85}, {"startColorBlue", 0.4}});
    shape = "star";
  } else {  // "burst"
    set({{"duration", 0.3}, {"maxParticles", 60}, {"angleVariance", 360}, {"speed", 250}, {"particleLifespan", 0.7}});
  }
  std::string texture = stem(e.name) + ".png";
  std::vector<std::string> unknown;
  for (const auto& [k, val] : e.options) {
    if (k == "texture") {
      if (!plainFileName(val)) return error = "texture= must be a plain file name", false;
      texture = val;
      continue;
    }
    if (k == "color") { tint = parseColor(val, tint); continue; }
    if (k == "shape") { shape = val; continue; }
    auto it = v.find(k);
    double num = 0;
    try {
      size_t used = 0;
      num = std::stod(val, &used);
      if (used != val.size()) throw std::invalid_argument(val);
    } catch (...) {
      return error = e.origin + ": particle option " + k + " needs a number", false;
    }
    if (it == v.end()) return error = e.origin + ": unknown particle key " + k, false;
    it->second = num;
  }
  Canvas tex(1, 1);
  if (!renderSvg(art::particleSvg(shape, 64, tint), 64, 64, tex, error)) return error = e.origin + ": " + error, false;
  if (!savePicture(tex, out_ / "psx" / folderOf(e.name) / texture)) return error = "cannot write " + texture, false;
  Plist pl;
  static const std::set<std::string> integers = {"emitterType", "maxParticles", "blendFuncSource",
                                                 "blendFuncDestination"};
  for (const auto& [k, val] : v) {
    if (integers.count(k)) pl.integer(k, static_cast<long>(val));
    else pl.real(k, val);
  }
  pl.string("textureFileName", texture);
  if (!writeText(out_ / "psx" / e.name, pl.text())) return error = "cannot write " + e.name, false;
  return true;
}

}  // namespace mzo::assets::detail
