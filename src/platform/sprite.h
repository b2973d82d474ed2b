#pragma once
// Sprites (a texture or a sheet frame, flip, texture rectangle, blend function) and frame
// animations.
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/node.h"
#include "platform/texture.h"

namespace engine {

class Sprite : public Node {
 public:
  static Sprite* create();
  // From a picture file (the texture registry, then the loader); null when it is unknown.
  static Sprite* create(const std::string& file);
  static Sprite* createWithSpriteFrameName(const std::string& frameName);
  static Sprite* createWithSpriteFrame(SpriteFrame* frame);
  static Sprite* createWithTexture(Texture2D* texture);
  static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
  bool init() override;
  bool initWithFile(const std::string& file);
  bool initWithSpriteFrameName(const std::string& frameName);
  bool initWithSpriteFrame(SpriteFrame* frame);
  bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated);
  ~Sprite() override;
  const char* getKind() const override { return "Sprite"; }
  void describe(Json::Value& out) const override;

  // Shows the whole texture.
  void setTexture(Texture2D* texture);
  // Loads (or looks up) a picture file; false (and nothing changes) when unknown.
  bool setTexture(const std::string& file);
  Texture2D* getTexture() const { return texture_; }
  // rect: in texture pixels; the content size becomes untrimmedSize (or the rect's size).
  void setTextureRect(const Rect& rect, bool rotated = false, Size untrimmedSize = {});
  const Rect& getTextureRect() const { return textureRect_; }
  bool isTextureRectRotated() const { return rotated_; }
  void setSpriteFrame(SpriteFrame* frame);
  bool setSpriteFrame(const std::string& frameName);
  // The frame on display (made on the fly for plain textures).
  SpriteFrame* getSpriteFrame() const;
  bool isFrameDisplayed(SpriteFrame* frame) const;
  // The file or frame name it shows (for the automation tree and logs).
  const std::string& getPictureName() const { return pictureName_; }

  void setFlippedX(bool on) { flippedX_ = on; }
  void setFlippedY(bool on) { flippedY_ = on; }
  bool isFlippedX() const { return flippedX_; }
  bool isFlippedY() const { return flippedY_; }
  void setBlendFunc(const BlendFunc& blend) { blend_ = blend; }
  const BlendFunc& getBlendFunc() const { return blend_; }

  void draw(DrawList& list, const AffineTransform& world) override;

 private:
  Texture2D* texture_ = nullptr;      // retained
  SpriteFrame* frame_ = nullptr;      // retained; the frame last set, if any
  Rect textureRect_;
  bool rotated_ = false;
  Vec2 frameOffset_;
  bool flippedX_ = false, flippedY_ = false;
  BlendFunc blend_ = BlendFunc::alphaPremultiplied();
  std::string pictureName_;
};

class Animation : public Ref {
 public:
  static Animation* create(const std::vector<SpriteFrame*>& frames, float delayPerUnit, unsigned loops = 1);
  // The frames of the cache by name (missing names are logged and skipped).
  static Animation* createWithFrameNames(const std::vector<std::string>& names, float delayPerUnit, unsigned loops = 1);
  bool init(const std::vector<SpriteFrame*>& frames, float delayPerUnit, unsigned loops);
  ~Animation() override;
  const std::vector<SpriteFrame*>& getFrames() const { return frames_; }
  float getDelayPerUnit() const { return delay_; }
  unsigned getLoops() const { return loops_; }
  float getDuration() const { return delay_ * static_cast<float>(frames_.size()) * static_cast<float>(loops_); }
  void setRestoreOriginalFrame(bool on) { restore_ = on; }
  bool getRestoreOriginalFrame() const { return restore_; }

 private:
  std::vector<SpriteFrame*> frames_;
  float delay_ = 0;
  unsigned loops_ = 1;
  bool restore_ = false;
};

class AnimationCache {
 public:
  static AnimationCache& shared();
  void addAnimation(Animation* animation, const std::string& name);
  Animation* getAnimation(const std::string& name) const;
  void removeAnimation(const std::string& name);

 private:
  std::unordered_map<std::string, RefPtr<Animation>> animations_;
};

}  // namespace engine
