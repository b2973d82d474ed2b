/*
 * Loads an atlas and an animation file into shared, read-only data and plays that data on a node,
 * one whole frame at a time. SkeletonData::load does the checking once, so drawing can rely on
 * known regions and clamped opacities. Nodes made from the same two names share one cache entry.
 * setAnimation picks an animation and resets the clock, update advances it and calls the
 * listeners, seekFrame turns the time into a frame index, and draw adds a quad for each visible
 * sprite of that frame.
 */
#include "platform/media/skeleton.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <stdexcept>

#include <json/reader.h>
#include <json/value.h>

#include "platform/director.h"
#include "platform/log.h"
#include "platform/media/texture_store.h"
#include "platform/renderer.h"
#include "platform/storage/file_utils.h"

namespace engine {

namespace {
// A time this close to a frame boundary or to the end counts as having reached it, so a rounding
// shortfall does not hold a frame for one more step.
constexpr double kEpsilon = 1e-6;  // the manual clock adds 1/60 s steps

// Keyed by both file names; a null entry marks a pair that failed to load. The map is never freed,
// so loaded data and page textures stay for the life of the process.
std::map<std::string, std::shared_ptr<const SkeletonData>>& skeletonCache() {
  static auto* cache = new std::map<std::string, std::shared_ptr<const SkeletonData>>();
  return *cache;
}
}  // namespace

// The atlas comes first because the JSON's placements are checked against its regions; the page
// picture comes last. On false the members may be partly filled, so the object should be thrown
// away.
bool SkeletonData::load(const std::string& jsonFile, const std::string& atlasFile) {
  FileUtils& files = FileUtils::shared();
  std::string atlasPath = files.fullPathForFilename(atlasFile);
  std::string jsonPath = files.fullPathForFilename(jsonFile);
  if (atlasPath.empty() || jsonPath.empty()) {
    log("Skeleton: no file \"%s\" along the search paths", (jsonPath.empty() ? jsonFile : atlasFile).c_str());
    return false;
  }
  auto atlasText = files.getStringFromFile(atlasPath);
  auto jsonText = files.getStringFromFile(jsonPath);
  if (!atlasText || !jsonText) {
    log("Skeleton: cannot read \"%s\"", (!atlasText ? atlasPath : jsonPath).c_str());
    return false;
  }
  // --- atlas ---
  std::istringstream in(*atlasText);
  std::string line, pageFile;
  float pageW = 0, pageH = 0;
  int lineNo = 0;
  bool header = false;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string word;
    if (!(words >> word)) continue;
    if (word == "mzo-atlas") {
      header = true;
    } else if (word == "page") {
      if (!(words >> pageFile >> pageW >> pageH) || pageW <= 0 || pageH <= 0) {
        log("Skeleton: \"%s\" line %d: bad page record", atlasPath.c_str(), lineNo);
        return false;
      }
    } else if (word == "region") {
      std::string name;
      float x, y, w, h;
      // A region ahead of its page record fails here: pageW and pageH are still 0, so x + w
      // exceeds them.
      if (!(words >> name >> x >> y >> w >> h) || w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > pageW ||
          y + h > pageH) {
        log("Skeleton: \"%s\" line %d: bad region record (or outside the page)", atlasPath.c_str(), lineNo);
        return false;
      }
      regions[name] = {Rect(x, y, w, h)};
    } else {
      log("Skeleton: \"%s\" line %d: unknown record \"%s\"", atlasPath.c_str(), lineNo, word.c_str());
      return false;
    }
  }
  if (!header || pageFile.empty()) {
    log("Skeleton: \"%s\" is not an mzo atlas", atlasPath.c_str());
    return false;
  }
  // --- animations ---
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  bool parsed = false;
  try {
    parsed = reader->parse(jsonText->data(), jsonText->data() + jsonText->size(), &root, &errors);
  } catch (const std::exception& e) {  // jsoncpp throws past its nesting limit
    errors = e.what();
  }
  if (!parsed || !root.isObject()) {
    std::string first = errors.substr(0, errors.find('\n'));
    log("Skeleton: \"%s\" is not valid JSON (%s)", jsonPath.c_str(), first.c_str());
    return false;
  }
  if (!root["format"].isString() || root["format"].asString() != "mzo-skeleton" || !root["animations"].isObject()) {
    log("Skeleton: \"%s\" is not an mzo skeleton (format or animations missing)", jsonPath.c_str());
    return false;
  }
  // A missing, non-numeric, infinite or negative dimension becomes 0 rather than an error.
  auto dimension = [&](const char* key) {
    float v = root[key].isNumeric() ? root[key].asFloat() : 0;
    return std::isfinite(v) && v > 0 ? v : 0;
  };
  size = {dimension("width"), dimension("height")};
  const Json::Value& anims = root["animations"];
  for (const std::string& name : anims.getMemberNames()) {
    // jsoncpp throws when a non-object is indexed, so every level is checked first.
    const Json::Value& entry = anims[name];
    const Json::Value& frames = entry.isObject() ? entry["frames"] : Json::Value::nullSingleton();
    if (!frames.isArray() || frames.empty()) {
      log("Skeleton: \"%s\": animation \"%s\" has no frames", jsonPath.c_str(), name.c_str());
      return false;
    }
    Animation a;
    for (const Json::Value& f : frames) {
      Frame frame;
      // A duration of 0 is allowed; seekFrame passes over such a frame unless it is the last.
      if (!f.isObject() || !f["duration"].isNumeric() || f["duration"].asDouble() < 0 ||
          !std::isfinite(f["duration"].asDouble())) {
        log("Skeleton: \"%s\": animation \"%s\" has a frame without a duration", jsonPath.c_str(), name.c_str());
        return false;
      }
      frame.duration = f["duration"].asDouble();
      const Json::Value& sprites = f["sprites"];
      if (!sprites.isNull() && !sprites.isArray()) {
        log("Skeleton: \"%s\": animation \"%s\" has sprites that are not a list", jsonPath.c_str(), name.c_str());
        return false;
      }
      for (const Json::Value& s : sprites) {
        Placement p;
        if (!s.isObject() || !s["region"].isString() || !regions.count(s["region"].asString())) {
          log("Skeleton: \"%s\": animation \"%s\" shows an unknown region", jsonPath.c_str(), name.c_str());
          return false;
        }
        // Cleared by number() for a value that is present but not a finite number; an absent one
        // takes its fallback. Tested once, after the fields are read.
        bool numbers = true;
        auto number = [&](const char* key, float fallback) {
          const Json::Value& v = s[key];
          if (v.isNull()) return fallback;
          float out = v.isNumeric() ? v.asFloat() : NAN;
          if (!std::isfinite(out)) numbers = false;
          return numbers ? out : fallback;
        };
        p.region = s["region"].asString();
        p.position = {number("x", 0), number("y", 0)};
        p.rotation = number("rotation", 0);
        p.scale = number("scale", 1);
        p.opacity = std::clamp(number("opacity", 1), 0.0f, 1.0f);
        if (!numbers) {
          log("Skeleton: \"%s\": animation \"%s\" places a sprite with a value that is not a number",
              jsonPath.c_str(), name.c_str());
          return false;
        }
        frame.sprites.push_back(p);
      }
      a.duration += frame.duration;
      a.frames.push_back(std::move(frame));
    }
    animations[name] = std::move(a);
  }
  std::string pagePath = media::folderOf(atlasPath) + pageFile;
  Texture2D* texture = TextureCache::shared().addImage(pagePath);
  if (!texture) {
    log("Skeleton: \"%s\" names the page \"%s\", which cannot be loaded", atlasPath.c_str(), pageFile.c_str());
    return false;
  }
  // The size in the atlas was only a claim. The loaded picture decides, so no region reaches
  // beyond its real pixels.
  for (auto& [name, r] : regions) {
    if (r.rect.getMaxX() > texture->getPixelSize().width || r.rect.getMaxY() > texture->getPixelSize().height) {
      log("Skeleton: \"%s\": region \"%s\" lies outside the page picture", atlasPath.c_str(), name.c_str());
      return false;
    }
  }
  page = texture;
  return true;
}

SkeletonAnimation* SkeletonAnimation::createWithFile(const std::string& jsonFile, const std::string& atlasFile, float scale) {
  return createAutoreleased<SkeletonAnimation>(jsonFile, atlasFile, scale);
}

bool SkeletonAnimation::init() {
  setAnchorPoint({0.5f, 0.5f});
  return true;
}

// Returns true even when the files do not load: data_ is then null, setAnimation returns false and
// draw adds nothing. A zero, negative or NaN scale becomes 1.
bool SkeletonAnimation::init(const std::string& jsonFile, const std::string& atlasFile, float scale) {
  init();
  scale_ = scale > 0 ? scale : 1;
  std::string key = jsonFile + "|" + atlasFile;
  auto& cache = skeletonCache();
  auto it = cache.find(key);
  if (it == cache.end()) {
    auto data = std::make_shared<SkeletonData>();
    // A failed load is stored as null, so later nodes with the same names neither read the files
    // again nor repeat the log line.
    it = cache.emplace(key, data->load(jsonFile, atlasFile) ? data : nullptr).first;
  }
  data_ = it->second;
  if (data_) {
    // Pixels to points: 200 pixels at scale 0.5 with a content factor of 2 make 50 points.
    float f = Director::getInstance()->getContentScaleFactor();
    setContentSize({data_->size.width * scale_ / f, data_->size.height * scale_ / f});
  }
  return true;
}

void SkeletonAnimation::describe(Json::Value& out) const {
  out["animation"] = current_;
  out["loop"] = loop_;
  out["complete"] = finished_;
}

std::vector<std::string> SkeletonAnimation::getAnimationNames() const {
  std::vector<std::string> names;
  if (data_)
    for (auto& [name, a] : data_->animations) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

// The track is ignored. An unknown name leaves the current animation running, and the name already
// playing starts over. animation_ points into data_, which is const once loaded, so it stays valid
// while data_ is held.
bool SkeletonAnimation::setAnimation(int track, const std::string& name, bool loop) {
  if (!data_) return false;
  auto it = data_->animations.find(name);
  if (it == data_->animations.end()) {
    log("Skeleton: no animation \"%s\"", name.c_str());
    return false;
  }
  animation_ = &it->second;
  current_ = name;
  loop_ = loop;
  finished_ = false;
  time_ = 0;
  seekFrame();
  return true;
}

void SkeletonAnimation::clearTracks() {
  animation_ = nullptr;
  current_.clear();
  frameIndex_ = -1;
  finished_ = false;
}

void SkeletonAnimation::onEnter() {
  Node::onEnter();
  scheduleUpdate();
}

// Adds up durations until a frame ends after time_. With frames of 0.1 s and 0.2 s, time 0.1 is
// not before the first end at 0.1 but is before the second at 0.3, giving index 1. Past the end
// the last frame is chosen.
void SkeletonAnimation::seekFrame() {
  frameIndex_ = -1;
  if (!animation_) return;
  double t = 0;
  for (size_t i = 0; i < animation_->frames.size(); ++i) {
    t += animation_->frames[i].duration;
    if (time_ + kEpsilon < t) {
      frameIndex_ = static_cast<int>(i);
      return;
    }
  }
  frameIndex_ = static_cast<int>(animation_->frames.size()) - 1;
}

void SkeletonAnimation::update(float dt) {
  if (!animation_ || finished_) return;
  time_ += static_cast<double>(dt) * timeScale_;
  const double total = animation_->duration;
  if (time_ + kEpsilon >= total) {
    // Shorter than the tolerance would wrap forever: such an animation simply ends.
    if (loop_ && total > kEpsilon) {
      // A long step keeps its remainder: 2.3 s into a 1 s loop goes on at 0.3, and the rounds it
      // covered count as one wrap. A remainder within the tolerance of the end would wrap again at
      // once, hence the reset to 0.
      time_ = std::fmod(time_, total);
      if (time_ + kEpsilon >= total || time_ < 0) time_ = 0;
      seekFrame();
      if (onLoop_) {
        EndCallback cb = onLoop_;
        cb(current_);
      }
      return;
    }
    // The state is final before the listener runs, so the listener sees a complete animation, and
    // a setAnimation made inside it is not overwritten afterwards.
    time_ = total;
    finished_ = true;
    seekFrame();
    if (onEnd_) {
      // The callback may replace the animation or remove this node.
      RefPtr<SkeletonAnimation> keep(this);
      // Copied, since the callback may set another end listener, which would destroy the function
      // while it runs.
      EndCallback cb = onEnd_;
      cb(current_);
    }
    return;
  }
  seekFrame();
}

void SkeletonAnimation::draw(DrawList& list, const AffineTransform& world) {
  if (!data_ || !animation_ || frameIndex_ < 0 || getDisplayedOpacity() == 0) return;
  const float f = Director::getInstance()->getContentScaleFactor();
  const Color3B& c = getDisplayedColor();
  Vec2 anchor = getAnchorPointInPoints();
  for (const auto& s : animation_->frames[frameIndex_].sprites) {
    if (s.opacity <= 0 || s.scale == 0) continue;
    // at() finds the region because load refused names the atlas lacks.
    const Rect& r = data_->regions.at(s.region).rect;
    // Sprite and node scale multiply: 2 × 0.5 at 90 degrees gives k = 1, cs = 0 and sn = 1.
    float rad = degreesToRadians(s.rotation), k = s.scale * scale_;
    float cs = std::cos(rad) * k, sn = std::sin(rad) * k;
    // Centre at anchor + position, turned clockwise, scaled.
    AffineTransform local{cs, -sn, sn, cs, anchor.x + s.position.x * scale_ / f, anchor.y + s.position.y * scale_ / f};
    TexturedQuad q;
    q.texture = data_->page.get();
    q.textureRect = r;
    // Converted to points only; the scale is already in the transform.
    float w = r.size.width / f, h = r.size.height / f;
    q.quad = {-w / 2, -h / 2, w, h};
    q.transform = world * local;
    // Node and sprite opacity multiply, 200 × 0.5 giving 100. load clamps the sprite's to 0..1, so
    // the result fits a byte.
    q.color = {c.r, c.g, c.b, static_cast<uint8_t>(std::lround(getDisplayedOpacity() * s.opacity))};
    q.blend = BlendFunc::alphaPremultiplied();
    list.add(q);
  }
}

}  // namespace engine
