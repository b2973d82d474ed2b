#pragma once
// The six full-screen overlays that celebrate a spin: each a plain layer of a touch-swallowing
// modal, a dimmer over the whole screen and its content, ending by itself (or, for the
// mission-complete overlay, on the first tap).
#include <functional>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/scene.h"

namespace engine {
class LayerColor;
class ParticleSystem;
class SkeletonAnimation;
class Sprite;
}  // namespace engine
class CCBMFontEx;
class DialogModal;

// The common frame: modal (first child), dimmer, and the light sweep and skeleton helpers.
class CelebrationLayer : public engine::Layer {
 public:
  bool init() override;
  DialogModal* getModal() const { return modal_; }
  engine::LayerColor* getDimmer() const { return dimmer_; }

 protected:
  // Plays "animation" once; a skeleton that does not load counts as ended at once.
  engine::SkeletonAnimation* addSkeleton(const std::string& name, engine::Vec2 at, std::function<void()> onEnd);
  // "light", then "light.jpg" crosses the screen at height y in 0.8 s; then `after`.
  void lightSweep(float y, std::function<void()> after);

  DialogModal* modal_ = nullptr;
  engine::LayerColor* dimmer_ = nullptr;
};

class MegaWinDialog : public CelebrationLayer {
 public:
  static MegaWinDialog* create();
  bool init() override;
  const char* getKind() const override { return "MegaWinDialog"; }
  engine::SkeletonAnimation* getAnimation() const { return animation_; }

 private:
  engine::SkeletonAnimation* animation_ = nullptr;
};

class FiveofAKindDialog : public CelebrationLayer {
 public:
  static FiveofAKindDialog* create();
  bool init() override;
  const char* getKind() const override { return "FiveofAKindDialog"; }
  engine::SkeletonAnimation* getAnimation() const { return animation_; }

 private:
  engine::SkeletonAnimation* animation_ = nullptr;
};

class FreeSpinDialog : public CelebrationLayer {
 public:
  static FreeSpinDialog* create();
  bool init() override;
  const char* getKind() const override { return "FreeSpinDialog"; }
  engine::SkeletonAnimation* getAnimation() const { return animation_; }

 private:
  engine::SkeletonAnimation* animation_ = nullptr;
};

class WinDialog : public CelebrationLayer {
 public:
  static constexpr float kDx = 1600, kDy = 400;
  static WinDialog* create();
  bool init() override;
  const char* getKind() const override { return "WinDialog"; }

  void show();
  void dismiss(float dt = 0);
  void setCloseCallback(std::function<void()> callback) { close_ = std::move(callback); }
  CCBMFontEx* getLabel() const { return label_; }
  engine::Layer* getContent() const { return content_; }
  const std::vector<engine::Sprite*>& getBars() const { return bars_; }

 private:
  engine::Layer* content_ = nullptr;
  std::vector<engine::Sprite*> bars_;  // children of content_
  std::vector<int> barSigns_;          // +1 flies up-right, -1 down-left
  CCBMFontEx* label_ = nullptr;
  std::function<void()> close_;
  bool dismissed_ = false;
};

class LevelupDialog : public CelebrationLayer {
 public:
  static constexpr int kPoolSize = 8;
  static constexpr int kBursts = 30;
  static LevelupDialog* create();
  bool init() override;
  const char* getKind() const override { return "LevelupDialog"; }

  void setCloseCallback(std::function<void()> callback) { close_ = std::move(callback); }
  void _show();
  void displayFireWorks();
  void _reuseFireworks();
  void _dimiss();

  engine::Sprite* getBackground() const { return background_; }
  const std::vector<engine::ParticleSystem*>& getPool() const { return pool_; }
  int getBurstCount() const { return bursts_; }
  int getFwSounds() const { return fwSounds_; }
  bool isDismissing() const { return dismissing_; }

 private:
  engine::ParticleSystem* makeFirework(engine::Vec2 at);
  engine::Layer* content_ = nullptr;
  engine::Sprite* background_ = nullptr;
  std::vector<engine::ParticleSystem*> pool_;  // children of this overlay
  int bursts_ = 0;
  int fwSounds_ = 0;
  bool dismissing_ = false;
  std::function<void()> close_;
};

class BonusDialog : public CelebrationLayer {
 public:
  static BonusDialog* create();
  bool init() override;
  const char* getKind() const override { return "BonusDialog"; }

  // Picture names are sprite-sheet frames; positions are in this overlay's parent's space.
  void prepare(const std::vector<std::string>& pictures, const std::vector<engine::Vec2>& positions);
  void setCloseCallback(std::function<void()> callback) { close_ = std::move(callback); }
  void _circling();
  void dismiss();

  // Where picture i of n comes to rest: on a circle of radius H/4 around the centre.
  static engine::Vec2 targetOf(int i, int n);
  engine::Node* getContainer() const { return container_; }

 private:
  void splash(const std::string& picture, engine::Vec2 at);
  engine::Node* container_ = nullptr;
  std::function<void()> close_;
  bool dismissed_ = false;
};

