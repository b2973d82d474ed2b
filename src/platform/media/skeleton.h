#pragma once
// Skeletal animations in our small format: NAME.json (animations of whole frames, each
// showing atlas regions placed, turned, scaled and faded) and NAME.atlas (regions of one
// page picture). Played once an animation ends after the sum of its frame durations (the
// end callback fires, the last frame stays); looped it starts over (the loop callback
// fires at each wrap).
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/node.h"
#include "platform/texture.h"

namespace engine {

struct SkeletonData {
  struct Region {
    Rect rect;  // pixels, y down
  };
  struct Placement {
    std::string region;
    Vec2 position;  // pixels from the node's anchor, y up
    float rotation = 0, scale = 1, opacity = 1;
  };
  struct Frame {
    double duration = 0;
    std::vector<Placement> sprites;
  };
  struct Animation {
    std::vector<Frame> frames;
    double duration = 0;
  };
  Size size;  // pixels
  std::unordered_map<std::string, Region> regions;
  std::unordered_map<std::string, Animation> animations;
  RefPtr<Texture2D> page;

  // False (one log line) when either file is missing or malformed.
  bool load(const std::string& jsonFile, const std::string& atlasFile);
};

class SkeletonAnimation : public Node {
 public:
  using EndCallback = std::function<void(const std::string& animation)>;

  // Never null: broken files give a node that shows nothing (logged once).
  static SkeletonAnimation* createWithFile(const std::string& jsonFile, const std::string& atlasFile, float scale = 1);
  bool init() override;
  bool init(const std::string& jsonFile, const std::string& atlasFile, float scale);
  const char* getKind() const override { return "SkeletonAnimation"; }
  void describe(Json::Value& out) const override;

  bool isLoaded() const { return data_ != nullptr; }
  std::vector<std::string> getAnimationNames() const;
  // Starts a named animation from its first frame; false (logged) for an unknown name.
  // The track exists for callers that address one; there is one track.
  bool setAnimation(int track, const std::string& name, bool loop);
  bool setAnimation(const std::string& name, bool loop) { return setAnimation(0, name, loop); }
  void clearTracks();
  const std::string& getCurrentAnimation() const { return current_; }
  bool isLooping() const { return loop_; }
  bool isComplete() const { return finished_; }
  double getAnimationTime() const { return time_; }
  // The index of the frame on show (-1 when none).
  int getCurrentFrameIndex() const { return frameIndex_; }
  void setEndListener(EndCallback callback) { onEnd_ = std::move(callback); }
  void setLoopListener(EndCallback callback) { onLoop_ = std::move(callback); }
  void setTimeScale(float scale) { timeScale_ = scale > 0 ? scale : 0; }

  void onEnter() override;
  void update(float dt) override;
  void draw(DrawList& list, const AffineTransform& world) override;

 private:
  void seekFrame();
  std::shared_ptr<const SkeletonData> data_;
  const SkeletonData::Animation* animation_ = nullptr;
  std::string current_;
  double time_ = 0;
  int frameIndex_ = -1;
  bool loop_ = false, finished_ = false;
  float scale_ = 1, timeScale_ = 1;
  EndCallback onEnd_, onLoop_;
};

}  // namespace engine
