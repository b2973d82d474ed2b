#pragma once
// A scroll view over a parallax container: a back layer that moves slower than the content,
// a front layer that scrolls with it and an optional middle layer that stays still.
#include <functional>

#include "platform/scene.h"

namespace engine {
class ParallaxNode;
class ScrollView;
}  // namespace engine

class CCLayerPara : public engine::Layer {
 public:
  using FillBack = std::function<void(engine::Layer* back, float backFactor)>;
  using Fill = std::function<void(engine::Layer* layer)>;

  // fillBack and fillFront are required: without them the result is null.
  static CCLayerPara* create(const engine::Size& fullSize, const engine::Size& scrollSize, FillBack fillBack,
                             Fill fillFront, Fill fillMiddle, bool vertical);
  bool init(const engine::Size& fullSize, const engine::Size& scrollSize, FillBack fillBack, Fill fillFront,
            Fill fillMiddle, bool vertical);
  const char* getKind() const override { return "CCLayerPara"; }

  void calFactors();
  // After delay seconds (at once when delay is 0 or less) the content moves to (x, 0).
  void setContentOffset(float x, float delay);
  engine::Vec2 getContentOffset() const;
  void setBounceEnabled(bool on);

  float getBackFactor() const { return backFactor_; }
  float getFrontFactor() const { return frontFactor_; }
  engine::ScrollView* getScrollView() const { return scrollView_; }
  engine::ParallaxNode* getParallax() const { return parallax_; }
  engine::Layer* getBackLayer() const { return back_; }
  engine::Layer* getFrontLayer() const { return front_; }

 private:
  FillBack fillBack_;
  Fill fillFront_;
  Fill fillMiddle_;
  bool vertical_ = false;
  engine::Size fullSize_;
  engine::Size scrollSize_;
  float backFactor_ = 0;
  float frontFactor_ = 1;
  engine::ScrollView* scrollView_ = nullptr;
  engine::ParallaxNode* parallax_ = nullptr;
  engine::Layer* back_ = nullptr;
  engine::Layer* front_ = nullptr;
};
