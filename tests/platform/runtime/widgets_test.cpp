#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "platform/event_dispatcher.h"
#include "platform/label.h"
#include "platform/menu.h"
#include "platform/misc_nodes.h"
#include "platform/progress_timer.h"
#include "platform/scroll_view.h"
#include "platform/sprite.h"
#include "support/engine_fixture.h"

using namespace engine;

namespace {

class Widgets : public mzo::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    scene_ = runScene();
    // Both button pictures are 200 by 100, which is what the touch points in the menu tests are
    // worked out from.
    picture("btn.png", 200, 100);
    picture("btn_on.png", 200, 100);
  }
  // The callback keeps the pointer it is given, so the counter has to outlive each tap on the
  // item.
  MenuItemImage* item(int* fired) {
    return MenuItemImage::create("btn.png", "btn_on.png", [fired](Ref*) { ++*fired; });
  }
  Scene* scene_ = nullptr;
};

TEST_F(Widgets, MenuItemActivatesOnReleaseInsideOnly) {
  int fired = 0;
  MenuItemImage* button = item(&fired);
  button->setPosition(500, 500);  // centred: spans 400…600 × 450…550
  Menu* menu = Menu::create({button});
  scene_->addChild(menu);

  EXPECT_TRUE(touchBegan({450, 480}));
  EXPECT_TRUE(button->isSelected());
  EXPECT_TRUE(button->getSelectedImage()->isVisible());
  touchEnded({450, 480});
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(button->isSelected());

  touchBegan({450, 480});
  // Selection is worked out again on each move. Sliding off drops it and coming back restores it,
  // and only the state at the release decides whether the callback runs.
  touchMoved({700, 480});  // slid off: no longer selected
  EXPECT_FALSE(button->isSelected());
  touchEnded({700, 480});
  EXPECT_EQ(fired, 1);

  touchBegan({450, 480});
  touchMoved({800, 800});
  touchMoved({550, 520});  // back on it
  touchEnded({550, 520});
  EXPECT_EQ(fired, 2);

  EXPECT_FALSE(tap({100, 100}));  // outside every item: the menu does not claim
}

TEST_F(Widgets, DisabledItemsHiddenMenusAndToggles) {
  int fired = 0;
  MenuItemImage* button = item(&fired);
  button->setPosition(500, 500);
  int toggled = 0;
  auto* toggle = MenuItemToggle::createWithCallback([&](Ref*) { ++toggled; },
                                                    {MenuItemImage::create("btn.png", "btn_on.png", nullptr),
                                                     MenuItemImage::create("btn_on.png", "btn.png", nullptr)});
  toggle->setPosition(500, 200);
  Menu* menu = Menu::create({button, toggle});
  scene_->addChild(menu);
  button->setEnabled(false);
  // A disabled item does not claim the touch at all, so the touch stays free for whatever lies
  // below. The hidden menu behaves the same way, and one firing in total shows that neither
  // refused tap was kept for later.
  EXPECT_FALSE(tap({500, 500}));
  button->setEnabled(true);
  menu->setVisible(false);
  EXPECT_FALSE(tap({500, 500}));
  menu->setVisible(true);
  EXPECT_TRUE(tap({500, 500}));
  EXPECT_EQ(fired, 1);

  EXPECT_EQ(toggle->getSelectedIndex(), 0u);
  tap({500, 200});
  // The index has already moved on after one tap and wraps from 1 to 0 after the second, with one
  // callback for each tap.
  EXPECT_EQ(toggle->getSelectedIndex(), 1u);
  tap({500, 200});
  EXPECT_EQ(toggle->getSelectedIndex(), 0u);
  EXPECT_EQ(toggled, 2);
}

TEST_F(Widgets, MenuCallbackMayRemoveTheMenu) {
  Menu* menu = nullptr;
  // The callback removes the menu while the menu's own touch handling is still on the call stack,
  // so the menu must stay alive until that returns. The variable is captured by reference because
  // it is assigned only after the button exists.
  auto* button = MenuItemImage::create("btn.png", "btn_on.png", [&](Ref*) { menu->removeFromParent(); });
  button->setPosition(500, 500);
  menu = Menu::create({button});
  scene_->addChild(menu);
  EXPECT_TRUE(tap({500, 500}));
  frame();
  EXPECT_EQ(scene_->getChildrenCount(), 0u);
}

TEST_F(Widgets, ScrollViewDragsClampsAndBouncesBack) {
  ScrollView* view = ScrollView::create({400, 300});
  view->setDirection(ScrollView::Direction::Horizontal);
  view->setInnerContainerSize({1000, 300});
  view->setPosition(100, 100);
  scene_->addChild(view);
  EXPECT_TRUE(touchBegan({300, 200}));
  touchMoved({200, 220});
  // The finger moved by (-100, 20), and a horizontal view takes only the x part.
  EXPECT_EQ(view->getContentOffset(), Vec2(-100, 0));  // vertical drag ignored
  // The inner width 1000 in a view of 400 lets the offset run from 0 to 400 - 1000 = -600. The
  // finger has now gone 800 to the left, so the rest is overshoot, which is damped and then undone
  // after the release.
  touchMoved({-500, 220});
  touchEnded({-500, 220});
  EXPECT_LT(view->getContentOffset().x, -600);  // past the end, at half speed
  advance(0.3);
  EXPECT_NEAR(view->getContentOffset().x, -600, 1e-3);  // sprang back to the edge

  view->setBounceable(false);
  touchBegan({300, 200});
  // The finger travels 600 to the right, the whole range. With bouncing off the offset has to be
  // at 0 straight after the release, with no time given for a spring.
  touchMoved({900, 200});
  touchEnded({900, 200});
  EXPECT_EQ(view->getContentOffset(), Vec2(0, 0));
  EXPECT_FALSE(touchBegan({50, 50}));  // outside the view

  frame();
  EXPECT_EQ(renderer_.lastFrame().maxClipDepth, 1u);
}

// What lies below a scroll view (a dialog's modal that closes on a tap outside) hears none of the
// touches the view takes; an item's own listener hears a press, and a cancel once the finger
// scrolls instead.
TEST_F(Widgets, AScrollViewKeepsItsTouchesAndADragIsNoPressOfAnItem) {
  Layer* below = Layer::create();
  scene_->addChild(below);
  int belowBegan = 0;
  auto* under = EventListenerTouchOneByOne::create();
  under->setSwallowTouches(true);
  under->onTouchBegan = [&](Touch*, Event*) { return ++belowBegan > 0; };
  events()->addEventListenerWithSceneGraphPriority(under, below);
  ScrollView* view = ScrollView::create({400, 300});
  view->setDirection(ScrollView::Direction::Horizontal);
  view->setInnerContainerSize({1000, 300});
  view->setPosition(100, 100);
  scene_->addChild(view);
  Node* cell = Node::create();
  cell->setContentSize({100, 100});
  cell->setPosition(50, 50);  // (150 … 250, 150 … 250) on the screen
  view->getContainer()->addChild(cell);
  int pressed = 0, cancelled = 0;
  auto* own = EventListenerTouchOneByOne::create();  // an item's, not swallowing
  own->onTouchBegan = [cell](Touch* t, Event*) {
    return Rect({0, 0}, cell->getContentSize()).containsPoint(cell->convertToNodeSpace(t->getLocation()));
  };
  own->onTouchEnded = [&](Touch*, Event*) { ++pressed; };
  own->onTouchCancelled = [&](Touch*, Event*) { ++cancelled; };
  events()->addEventListenerWithSceneGraphPriority(own, cell);

  struct Case {
    const char* what;
    std::vector<Vec2> path;  // began, moves…, ended
    int pressed, cancelled, below;
  };
  for (const Case& c : {Case{"a tap on the item", {{200, 200}, {200, 200}}, 1, 0, 0},
                        Case{"a wobble within the slop", {{200, 200}, {206, 204}, {206, 204}}, 1, 0, 0},
                        Case{"a drag from the item", {{200, 200}, {190, 200}, {150, 200}, {120, 200}}, 0, 1, 0},
                        Case{"a tap on the view beside the item", {{400, 300}, {400, 300}}, 0, 0, 0},
                        Case{"a tap outside the view", {{50, 50}, {50, 50}}, 0, 0, 1}}) {
    SCOPED_TRACE(c.what);
    pressed = cancelled = belowBegan = 0;
    view->setContentOffset({0, 0});
    touchBegan(c.path.front());
    for (size_t i = 1; i + 1 < c.path.size(); ++i) touchMoved(c.path[i]);
    touchEnded(c.path.back());
    EXPECT_EQ(pressed, c.pressed);
    EXPECT_EQ(cancelled, c.cancelled);
    EXPECT_EQ(belowBegan, c.below);
    advance(0.5);
  }
  view->setSwallowTouches(false);
  belowBegan = 0;
  tap({400, 300});
  EXPECT_EQ(belowBegan, 1) << "a view told not to swallow lets the touch through";
}

TEST_F(Widgets, AFlickGlidesSlowsAndStopsAtTheEdge) {
  ScrollView* view = ScrollView::create({400, 300});
  view->setDirection(ScrollView::Direction::Horizontal);
  view->setInnerContainerSize({4000, 300});
  scene_->addChild(view);
  touchBegan({300, 150});
  // Frames between the touches let time pass on the manual clock, which is what gives the finger a
  // speed when it lifts.
  frame();
  touchMoved({280, 150});
  frame();
  touchMoved({260, 150});
  touchEnded({260, 150});
  EXPECT_TRUE(view->isGliding());
  float at = view->getContentOffset().x;
  frame();
  float step1 = at - view->getContentOffset().x;
  at = view->getContentOffset().x;
  frame();
  float step2 = at - view->getContentOffset().x;
  EXPECT_GT(step1, 0);
  EXPECT_LT(step2, step1);  // slowing down
  advance(3.0);
  EXPECT_FALSE(view->isGliding());
  float rest = view->getContentOffset().x;
  // The finger itself moved the content by 40, so anything beyond that came from the glide. The
  // far limit is 400 - 4000 = -3600.
  EXPECT_LT(rest, -40);
  EXPECT_GE(rest, -3600);

  // A finger that stops before lifting flicks nothing.
  touchBegan({300, 150});
  frame();
  touchMoved({250, 150});
  // The finger rests for 0.2 seconds before lifting, long enough for the speed of its earlier move
  // to count for nothing.
  advance(0.2);
  touchEnded({250, 150});
  EXPECT_FALSE(view->isGliding());

  // A hard flick towards the end stops at the end.
  touchBegan({390, 150});
  frame();
  // 380 units in a single frame gives more speed than the content has room for, so after five
  // seconds the offset is exactly on the limit, not past it.
  touchMoved({10, 150});
  touchEnded({10, 150});
  advance(5.0);
  EXPECT_FLOAT_EQ(view->getContentOffset().x, -3600);
}

TEST_F(Widgets, ListViewLaysItemsOutWithMarginAndGravity) {
  ListView* list = ListView::create({500, 700});
  list->setDirection(ScrollView::Direction::Horizontal);
  list->setItemsMargin(50);
  list->setGravity(ListView::Gravity::Center);
  for (int i = 0; i < 3; ++i) {
    Node* n = Node::create();
    n->setContentSize({450, 600});
    list->pushBackCustomItem(n);
  }
  EXPECT_EQ(list->getInnerContainerSize(), Size(3 * 450 + 2 * 50, 700));
  // The second item starts after one width and one margin, 450 + 50 = 500, and is centred across
  // the list at (700 - 600) / 2 = 50.
  EXPECT_EQ(list->getItem(1)->getPosition(), Vec2(500, 50));
  list->removeItem(0);
  EXPECT_EQ(list->getItems().size(), 2u);
  // Removing the first item lays the others out again, so the former second item moves to x 0.
  EXPECT_EQ(list->getItem(0)->getPosition(), Vec2(0, 50));

  ListView* column = ListView::create({300, 400});
  column->setDirection(ScrollView::Direction::Vertical);
  column->setItemsMargin(10);
  for (int i = 0; i < 5; ++i) {
    Node* n = Node::create();
    n->setContentSize({100, 100});
    column->pushBackCustomItem(n);
  }
  // Top to bottom, the first item at the top, the view showing the top.
  EXPECT_EQ(column->getItem(0)->getPosition(), Vec2(100, 440));
  // Five items of 100 and four margins of 10 make 540. With y pointing up, the first item's lower
  // edge is at 540 - 100 = 440, and an offset of 400 - 540 = -140 brings the top of the content to
  // the top of the view.
  EXPECT_EQ(column->getContentOffset(), Vec2(0, 400 - 540));
}

TEST_F(Widgets, LabelSizeComesFromTheMeasurer) {
  Label* label = Label::createWithSystemFont("hello", "Arial", 40);
  // The estimate takes 0.6 of the font size for a character and 1.2 for a line, so at size 40 five
  // characters are 5 * 24 = 120 wide and 48 high. With several lines the longest one gives the
  // width.
  EXPECT_EQ(label->getContentSize(), Size(5 * 24, 48));
  label->setString("two\nlines");
  EXPECT_EQ(label->getContentSize(), Size(5 * 24, 96));
  label->setString("aaaa bbbb cccc");
  label->setMaxLineWidth(250);
  // 250 has room for ten characters of 24. "aaaa bbbb" takes nine, so the third word goes to a
  // second line, and the width reported is the limit itself.
  EXPECT_EQ(label->getContentSize(), Size(250, 2 * 48));  // wraps at a word
  label->setString("aaaaaaaaaa");
  label->setMaxLineWidth(100);
  // Only four characters fit into 100, so the ten split as 4, 4 and 2.
  EXPECT_EQ(label->getContentSize(), Size(100, 3 * 48));  // 240 wide: broken over three lines
  label->setMaxLineWidth(1e-30f);  // a vanishing width ends too
  EXPECT_GT(label->getContentSize().height, 0);

  struct Fixed : TextMeasurer {
    Size measure(const std::string&, const TextStyle&) override { return {7, 9}; }
  };
  Label::setTextMeasurer(std::make_shared<Fixed>());
  EXPECT_EQ(Label::createWithTTF("x", "arial.ttf", 10)->getContentSize(), Size(7, 9));
  Label::setTextMeasurer(nullptr);
  // With the measurer gone the estimate applies again. No size is passed for a bitmap font, and 32
  // is used in its place.
  EXPECT_EQ(Label::createWithBMFont("digits.fnt", "12")->getContentSize(), Size(2 * 0.6f * 32, 1.2f * 32));
}

TEST_F(Widgets, ProgressBarAndRadialShapes) {
  picture("bar.png", 200, 20);
  ProgressTimer* bar = ProgressTimer::create(Sprite::create("bar.png"));
  bar->setType(ProgressTimer::Type::Bar);
  bar->setMidpoint({0, 0.5f});
  bar->setBarChangeRate({1, 0});
  bar->setPercentage(25);
  // The bar grows from its midpoint, along the axes the change rate names. From the left edge a
  // quarter covers x 0 to 0.25 at full height; from the middle it starts at 0.5 - 0.25 / 2 =
  // 0.375.
  EXPECT_EQ(bar->getBarRect(), Rect(0, 0, 0.25f, 1));
  bar->setMidpoint({0.5f, 0.5f});
  EXPECT_EQ(bar->getBarRect(), Rect(0.375f, 0, 0.25f, 1));
  bar->setPercentage(150);
  EXPECT_FLOAT_EQ(bar->getPercentage(), 100);

  ProgressTimer* radial = ProgressTimer::create(Sprite::create("bar.png"));
  radial->setPercentage(25);  // a quarter: centre, twelve o'clock, the top-right corner, three o'clock
  auto poly = radial->getShownPolygon();
  ASSERT_EQ(poly.size(), 4u);
  // The points are in units of the picture, 0 to 1, with y up. The corner is needed as a point of
  // its own, since a straight line from twelve to three o'clock would cut it off.
  EXPECT_EQ(poly[1], Vec2(0.5f, 1));
  EXPECT_EQ(poly[2], Vec2(1, 1));
  EXPECT_NEAR(poly[3].x, 1, 1e-5);
  EXPECT_NEAR(poly[3].y, 0.5f, 1e-5);
  radial->setPercentage(0);
  EXPECT_TRUE(radial->getShownPolygon().empty());
}

TEST_F(Widgets, ParallaxChildrenMoveByTheirRatio) {
  ScrollView* view = ScrollView::create({400, 300});
  view->setDirection(ScrollView::Direction::Horizontal);
  view->setInnerContainerSize({2000, 300});
  ParallaxNode* para = ParallaxNode::create();
  view->getContainer()->addChild(para);
  Node* back = Node::create();
  Node* front = Node::create();
  Node* still = Node::create();
  para->addChild(back, 1, {0.5f, 0}, {0, 0});
  para->addChild(front, 100, {1, 0}, {0, 0});
  para->addChild(still, 10, {0, 0}, {5, 0});
  scene_->addChild(view);
  view->setContentOffset({-400, 0});
  frame();
  // The container has moved by -400. A ratio of 0.5 leaves the child at half of that, 1 moves it
  // along fully, and 0 keeps it at its own offset of 5. The frame before this lets the node place
  // its children for the new offset.
  EXPECT_FLOAT_EQ(back->convertToWorldSpace({0, 0}).x, -200);
  EXPECT_FLOAT_EQ(front->convertToWorldSpace({0, 0}).x, -400);
  EXPECT_FLOAT_EQ(still->convertToWorldSpace({0, 0}).x, 5);
}

TEST_F(Widgets, DrawingReachesTheRenderer) {
  DrawNode* draw = DrawNode::create();
  draw->drawSegment({0, 0}, {100, 0}, 2, {1, 0, 0, 1});
  draw->drawSolidRect({0, 0}, {10, 10}, {0, 1, 0, 1});
  scene_->addChild(draw);
  auto* clip = ClippingRectangleNode::create({0, 0, 50, 50});
  clip->addChild(Sprite::create("btn.png"));
  scene_->addChild(clip);
  scene_->addChild(LayerColor::create({0, 0, 0, 128}, 10, 10));
  Sprite* hidden = Sprite::create("btn.png");
  hidden->setVisible(false);
  scene_->addChild(hidden);
  frame();
  // The filled rectangle arrives as two triangles. Only the clipped sprite counts as a textured
  // quad, because the hidden one is never sent to the renderer.
  const auto& stats = renderer_.lastFrame();
  EXPECT_EQ(stats.segments, 1u);
  EXPECT_EQ(stats.triangles, 2u);
  EXPECT_EQ(stats.texturedQuads, 1u);
  EXPECT_EQ(stats.colorQuads, 1u);
  EXPECT_EQ(stats.maxClipDepth, 1u);
}

// Records the colours of the quads it is given, in order.
struct OrderRecorder : HeadlessRenderer {
  // The red channel serves as a label: each layer is created with its own value, so this list
  // reads as the drawing order.
  std::vector<uint8_t> reds;
  void drawColorQuad(const ColorQuad& q) override { reds.push_back(q.color.r); }
};

TEST_F(Widgets, DrawOrderFollowsTheTreeThenGlobalZ) {
  OrderRecorder recorder;
  director()->setRenderer(&recorder);
  LayerColor* parent = LayerColor::create({1, 0, 0, 255}, 10, 10);
  scene_->addChild(parent);
  parent->addChild(LayerColor::create({2, 0, 0, 255}, 10, 10), -1);  // below its parent
  parent->addChild(LayerColor::create({3, 0, 0, 255}, 10, 10), 1);
  LayerColor* toast = LayerColor::create({4, 0, 0, 255}, 10, 10);
  toast->setGlobalZOrder(7788);
  scene_->addChild(toast, -5);  // first in the tree, drawn last
  scene_->addChild(LayerColor::create({5, 0, 0, 255}, 10, 10));
  frame();
  // Child 2 has a negative z and comes before its parent 1, then come child 3 and layer 5. Layer 4
  // would come first by its local z of -5, but its global z moves it behind all the others.
  EXPECT_EQ(recorder.reds, (std::vector<uint8_t>{2, 1, 3, 5, 4}));
  director()->setRenderer(&renderer_);
}

TEST_F(Widgets, SpriteFramesTrimmedAndRotated) {
  picture("sheet.png", 512, 512);
  SpriteFrameCache::shared().registerFrame("coin.png", "sheet.png", {10, 20, 30, 40}, true, {2, -1}, {50, 60});
  Sprite* s = Sprite::createWithSpriteFrameName("coin.png");
  ASSERT_NE(s, nullptr);
  // The size is the untrimmed 50 by 60, not the 30 by 40 stored in the sheet, so trimming a
  // picture does not change the layout around it.
  EXPECT_EQ(s->getContentSize(), Size(50, 60));
  EXPECT_TRUE(s->isTextureRectRotated());
  EXPECT_EQ(s->getPictureName(), "coin.png");
  EXPECT_TRUE(s->isFrameDisplayed(SpriteFrameCache::shared().getSpriteFrameByName("coin.png")));
  EXPECT_EQ(Sprite::createWithSpriteFrameName("missing.png"), nullptr);
  EXPECT_FALSE(SpriteFrameCache::shared().addSpriteFramesWithFile("sheet.plist"));  // no loader headless
}

}  // namespace

namespace {

struct QuadRecorder : HeadlessRenderer {
  std::vector<TexturedQuad> quads;
  // Copies each quad, since the argument is only a reference; the test reads the copies after the
  // frame is over.
  void drawTexturedQuad(const TexturedQuad& q) override { quads.push_back(q); }
};

TEST_F(Widgets, SpriteDrawsItsTextureRectFlipAndBlend) {
  QuadRecorder recorder;
  director()->setRenderer(&recorder);
  picture("strip.png", 100, 20);
  Sprite* s = Sprite::create("strip.png");
  ASSERT_NE(s, nullptr);
  s->setTextureRect({10, 0, 30, 20});
  s->setFlippedX(true);
  s->setBlendFunc(BlendFunc::additive());
  s->setPosition(100, 100);
  scene_->addChild(s);
  EXPECT_EQ(s->getContentSize(), Size(30, 20));
  frame();
  ASSERT_EQ(recorder.quads.size(), 1u);
  const TexturedQuad& q = recorder.quads[0];
  EXPECT_EQ(q.textureRect, Rect(10, 0, 30, 20));
  // The quad is in the sprite's own space and starts at 0 wherever the texture rect begins. The
  // centre anchor is in the transform instead: for 30 by 20 at (100, 100) the corner lands at (100
  // - 15, 100 - 10).
  EXPECT_EQ(q.quad, Rect(0, 0, 30, 20));
  EXPECT_TRUE(q.flipX);
  EXPECT_FALSE(q.flipY);
  EXPECT_EQ(q.blend, BlendFunc::additive());
  // Anchored at its centre: the quad's corner lands half its size before the position.
  EXPECT_EQ(q.transform.apply({0, 0}), Vec2(85, 90));

  // Under a content scale factor the same pixels cover fewer points.
  director()->setContentScaleFactor(2);
  s->setTextureRect({0, 0, 40, 20});
  // Texture rects are in pixels and sizes in points, so 40 by 20 pixels at a factor of 2 give 20
  // by 10.
  EXPECT_EQ(s->getContentSize(), Size(20, 10));
  s->setOpacity(0);  // a fully transparent sprite is not drawn at all
  // This ends the life of the element q refers to, so q must not be used from here on.
  recorder.quads.clear();
  frame();
  EXPECT_TRUE(recorder.quads.empty());
  director()->setRenderer(&renderer_);
}

}  // namespace

namespace {

struct TriangleRecorder : HeadlessRenderer {
  std::vector<Color4B> colors;  // of the first vertex of each batch
  void drawTriangles(const Triangles& t) override {
    // An empty batch has no first vertex to read and is skipped.
    if (t.count > 0) colors.push_back(t.vertices[0].color);
  }
};

TEST_F(Widgets, ProgressTimerFollowsFadesAndTints) {
  TriangleRecorder recorder;
  director()->setRenderer(&recorder);
  picture("bar.png", 200, 20);
  Node* holder = Node::create();
  // Without this the holder's opacity would stay its own and not reach the bar.
  holder->setCascadeOpacityEnabled(true);
  scene_->addChild(holder);
  ProgressTimer* bar = ProgressTimer::create(Sprite::create("bar.png"));
  bar->setType(ProgressTimer::Type::Bar);
  bar->setPercentage(50);
  holder->addChild(bar);
  frame();
  ASSERT_EQ(recorder.colors.size(), 1u);
  EXPECT_EQ(recorder.colors.back(), (Color4B{255, 255, 255, 255}));
  bar->setColor({255, 0, 0});
  holder->setOpacity(102);  // cascaded
  frame();
  ASSERT_EQ(recorder.colors.size(), 2u);
  // The bar's full opacity scaled by the holder's 102 gives 102, and the tint leaves only red.
  // Both changes were made after the first draw, so the colour has to be worked out again for each
  // frame.
  EXPECT_EQ(recorder.colors.back(), (Color4B{255, 0, 0, 102}));
  director()->setRenderer(&renderer_);
}

}  // namespace

namespace {

TEST_F(Widgets, MenuItemRemovedWhileHeldIsForgotten) {
  int fired = 0;
  RefPtr<Menu> menu = Menu::create({item(&fired)});
  scene_->addChild(menu.get());
  // A raw pointer, good only until the frame after the removal; the test does not touch it after
  // that.
  MenuItem* held = static_cast<MenuItem*>(menu->getChildren().front());
  held->setPosition(500, 500);
  EXPECT_TRUE(touchBegan({500, 500}));
  held->removeFromParent();
  frame();  // the pool lets go of it: nothing holds the removed item any more
  touchMoved({510, 500});
  touchEnded({510, 500});
  EXPECT_EQ(fired, 0);
  // The menu is free for the next finger.
  MenuItemImage* next = item(&fired);
  next->setPosition(500, 500);
  menu->addChild(next);
  EXPECT_TRUE(tap({500, 500}));
  EXPECT_EQ(fired, 1);
  menu->removeAllChildren();
  EXPECT_FALSE(tap({500, 500}));
}

TEST_F(Widgets, ScrollViewLeftMidDragScrollsAgainWhenBack) {
  ScrollView* view = ScrollView::create({400, 300});
  view->setDirection(ScrollView::Direction::Horizontal);
  view->setInnerContainerSize({1000, 300});
  scene_->addChild(view);
  EXPECT_TRUE(touchBegan({200, 150}));
  touchMoved({100, 150});
  // The pushed scene covers the view in the middle of a drag, so the view never hears the finger
  // lift. Leaving the running scene must end the drag by itself, or the view would still wait for
  // that finger and refuse the next one.
  director()->pushScene(Scene::create());
  frame();
  touchEnded({100, 150});  // heard by nobody: the view is underneath
  director()->popScene();
  frame();
  EXPECT_FALSE(view->isDragging());
  EXPECT_TRUE(touchBegan({200, 150}));
  touchMoved({150, 150});
  touchEnded({150, 150});
  // The first drag's -100 is kept, and the second adds -50.
  EXPECT_NEAR(view->getContentOffset().x, -150, 1e-3);
}

}  // namespace

namespace {

TEST_F(Widgets, ParallaxForgetsChildrenItNoLongerHolds) {
  ParallaxNode* para = ParallaxNode::create();
  scene_->addChild(para);
  para->addChild(Node::create(), 0, {0.5f, 0}, {0, 0});
  para->addChild(Node::create(), 1, {2, 0}, {0, 0});
  para->removeAllChildren();
  frame();  // the removed children are freed at the frame's end
  // Moving the node makes it place its children again. An entry left over from a removed child
  // would be a pointer to freed memory by now.
  para->setPosition(100, 0);
  frame();  // placing children again touches none of them

  RefPtr<Node> elsewhere = Node::create();
  scene_->addChild(elsewhere.get());
  elsewhere->setPosition(7, 7);
  para->addChild(elsewhere.get(), 0, {0, 0}, {50, 50});  // refused: it has a parent
  frame();
  EXPECT_EQ(elsewhere->getParent(), scene_);
  // Had the node recorded the refused child anyway, the frame would have moved it by the ratio and
  // offset given, away from (7, 7).
  EXPECT_EQ(elsewhere->getPosition(), Vec2(7, 7));
  EXPECT_EQ(para->getChildrenCount(), 0u);
}

}  // namespace

namespace {

TEST_F(Widgets, MenuItemPicturesTakenOutAreForgotten) {
  int fired = 0;
  MenuItemImage* button = item(&fired);
  button->setPosition(500, 500);
  scene_->addChild(Menu::create({button}));
  // The pictures go by two routes, one through its own removeFromParent and the other with all
  // children of the item. The item has to forget them either way.
  button->getSelectedImage()->removeFromParent();
  button->removeAllChildren();
  frame();  // the pictures are freed
  EXPECT_EQ(button->getNormalImage(), nullptr);
  EXPECT_EQ(button->getSelectedImage(), nullptr);
  EXPECT_TRUE(tap({500, 500}));  // selecting and releasing touch no freed picture
  button->setEnabled(false);
  EXPECT_EQ(fired, 1);
  // A picture set while the item is disabled and has no others must still be shown, since nothing
  // else could be drawn in its place.
  button->setNormalImage(Sprite::create("btn.png"));
  EXPECT_TRUE(button->getNormalImage()->isVisible());
}

}  // namespace

namespace {

TEST_F(Widgets, ListViewSurvivesItsInsidesTakenOutByHand) {
  ListView* list = ListView::create({300, 400});
  list->setDirection(ScrollView::Direction::Vertical);
  for (int i = 0; i < 3; ++i) {
    Node* n = Node::create();
    n->setContentSize({100, 300});
    list->pushBackCustomItem(n);
  }
  scene_->addChild(list);
  // Goes round removeItem, so the list is not told directly that its items are gone.
  list->getContainer()->removeAllChildren();
  frame();
  list->doLayout();
  EXPECT_TRUE(list->getItems().empty());
  // With no items left, the inner size is the view's own 300 by 400 rather than the 900 that the
  // three items needed.
  EXPECT_EQ(list->getInnerContainerSize(), Size(300, 400));

  list->removeAllChildren();  // the container itself
  frame();
  // The view still claims a touch inside its bounds with its container gone. The drag and the time
  // after it run through the scrolling code in that state.
  EXPECT_TRUE(touchBegan({150, 200}));
  touchMoved({150, 100});
  touchEnded({150, 100});
  advance(0.5);
  EXPECT_FALSE(list->isDragging());  // the lone container moved, nothing freed was touched
}

}  // namespace
