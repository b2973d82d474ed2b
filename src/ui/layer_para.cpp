/*
 * Assembles a scroll view whose container is a parallax node, with layers that follow the
 * scrolling at different rates. The caller's fill operations populate the layers during init(),
 * after calFactors() has worked out the back layer's rate from the sizes. Later calls only pass
 * offsets and the bounce setting on to the scroll view, so init() must have succeeded before they
 * are used.
 */
#include "ui/layer_para.h"

#include "platform/actions.h"
#include "platform/director.h"
#include "platform/log.h"
#include "platform/misc_nodes.h"
#include "platform/scroll_view.h"

using namespace engine;

CCLayerPara* CCLayerPara::create(const Size& fullSize, const Size& scrollSize, FillBack fillBack, Fill fillFront,
                                 Fill fillMiddle, bool vertical) {
  return createAutoreleased<CCLayerPara>(fullSize, scrollSize, std::move(fillBack), std::move(fillFront),
                                         std::move(fillMiddle), vertical);
}

bool CCLayerPara::init(const Size& fullSize, const Size& scrollSize, FillBack fillBack, Fill fillFront,
                       Fill fillMiddle, bool vertical) {
  // Checked before anything is built, since both operations are called unconditionally below; only
  // fillMiddle may be empty.
  if (!fillBack || !fillFront) {
    log("CCLayerPara: the back and front fill operations are required");
    return false;
  }
  if (!Layer::init()) return false;
  fullSize_ = fullSize;
  scrollSize_ = scrollSize;
  fillBack_ = std::move(fillBack);
  fillFront_ = std::move(fillFront);
  fillMiddle_ = std::move(fillMiddle);
  vertical_ = vertical;
  // Must precede fillBack_, which receives the back factor as an argument.
  calFactors();

  parallax_ = ParallaxNode::create();
  back_ = Layer::create();
  front_ = Layer::create();
  back_->setName("back");
  front_->setName("front");
  fillBack_(back_, backFactor_);
  fillFront_(front_);
  // The ratio acts on the scroll axis alone. Orders 1, 10 and 100 stack back, middle and front
  // whatever the order of adding.
  parallax_->addChild(back_, 1, vertical_ ? Vec2(0, backFactor_) : Vec2(backFactor_, 0), {0, 0});
  parallax_->addChild(front_, 100, vertical_ ? Vec2(0, frontFactor_) : Vec2(frontFactor_, 0), {0, 0});
  if (fillMiddle_) {
    Layer* middle = Layer::create();
    middle->setName("middle");
    fillMiddle_(middle);
    // A ratio of zero on both axes is what holds this layer still while the others move.
    parallax_->addChild(middle, 10, {0, 0}, {0, 0});
  }

  Size design = Director::getInstance()->getWinSize();
  scrollView_ = ScrollView::create(design, parallax_);
  scrollView_->setDirection(vertical_ ? ScrollView::Direction::Vertical : ScrollView::Direction::Horizontal);
  scrollView_->setPosition(0, 0);
  scrollView_->setInnerContainerSize(scrollSize_);
  scrollView_->setBounceable(true);
  addChild(scrollView_);
  return true;
}

void CCLayerPara::calFactors() {
  Size design = Director::getInstance()->getWinSize();
  float d = vertical_ ? design.height : design.width;
  float full = vertical_ ? fullSize_.height : fullSize_.width;
  float scroll = vertical_ ? scrollSize_.height : scrollSize_.width;
  // With a 1920-wide design, a full width of 2880 and a scroll width of 4480, the factor is 960 /
  // 6400 = 0.15. A back layer exactly as large as the design gets 0 and does not move. The test
  // avoids dividing by zero.
  backFactor_ = scroll + d != 0 ? (full - d) / (scroll + d) : 0;
  frontFactor_ = 1.0f;
}

void CCLayerPara::setContentOffset(float x, float delay) {
  if (delay <= 0) {
    scrollView_->setContentOffset({x, 0});
    return;
  }
  // The delayed move copies x and runs as an action on this layer, so it belongs to the same node
  // whose scrollView_ it uses.
  runAction(Sequence::create({DelayTime::create(delay), CallFunc::create([this, x] { scrollView_->setContentOffset({x, 0}); })}));
}

Vec2 CCLayerPara::getContentOffset() const { return scrollView_->getContentOffset(); }

void CCLayerPara::setBounceEnabled(bool on) { scrollView_->setBounceable(on); }
