/*
 * Taps custom buttons and menu items at chosen points and checks which callbacks run, how the
 * pictures scale or tint, and which touches pass on to listeners below. The fixture registers a
 * 100 × 50 picture and builds buttons whose callback raises a shared counter; a derived fixture
 * does the same for the item that can be held down. Touches go through the dispatcher, and time
 * moves by frames of 1/60 s, so six frames are a tenth of a second. The expected edges therefore
 * follow from the picture size, the hit factor and the button's position.
 */
#include <gtest/gtest.h>

#include "platform/event_dispatcher.h"
#include "platform/menu.h"
#include "platform/sprite.h"
#include "support/ui_fixture.h"
#include "ui/button_conf.h"
#include "ui/dialog_interface.h"
#include "ui/menu_item_ex.h"

using namespace engine;

namespace mzo::testing {
namespace {

class ButtonsTest : public UiTest {
 protected:
  // Set again for each test by SetUp(); button() adds to it when no parent is given, so the base
  // SetUp() and runScene() have to come first.
  Scene* scene_ = nullptr;
  // Raised by the callback that button() installs. GoogleTest builds a new fixture object for each
  // test, so it starts from 0 every time.
  int fired_ = 0;
  void SetUp() override {
    UiTest::SetUp();
    scene_ = runScene();
    // Registered before a button is made, because the hit rectangles in the tests are worked out
    // from this 100 × 50 size.
    picture("btn.png", 100, 50);
  }
  // A 100 × 50 custom button centred at (500, 500).
  Sprite* button(float hitFactor, Node* parent = nullptr) {
    Sprite* b = Util::cretaeMenuCustom("btn.png", [this](Node*) { ++fired_; }, hitFactor);
    b->setPosition(500, 500);
    (parent ? parent : scene_)->addChild(b);
    return b;
  }
};

TEST_F(ButtonsTest, HitFactorTwoReachesHalfTheWidthBeyondEachEdge) {
  button(2.0f);
  struct Case {
    Vec2 at;
    bool fires;
  };
  // The picture spans x 450…550 and y 475…525; doubled, 400…600 and 450…550.
  for (Case c : {Case{{401, 500}, true}, Case{{599, 500}, true}, Case{{399, 500}, false}, Case{{601, 500}, false},
                 Case{{500, 451}, true}, Case{{500, 449}, false}, Case{{500, 500}, true}}) {
    // The counter runs on through the loop, so each case compares the difference: a hit adds
    // exactly 1 and a miss adds 0.
    int before = fired_;
    EXPECT_EQ(tap(c.at), c.fires) << c.at.x << "," << c.at.y;
    EXPECT_EQ(fired_ - before, c.fires ? 1 : 0) << c.at.x << "," << c.at.y;
  }
}

TEST_F(ButtonsTest, HitFactorOneIsThePictureItself) {
  button(1.0f);
  EXPECT_TRUE(tap({451, 500}));
  // With factor 1 the left edge is 500 − 50 = 450, so 451 is one unit inside and 449 one unit
  // outside.
  EXPECT_FALSE(tap({449, 500}));
  EXPECT_EQ(fired_, 1);
}

TEST_F(ButtonsTest, LeftAnchoredButtonCentresItsHitRectangleOnItsOrigin) {
  Sprite* b = button(1.0f);
  // The hit rectangle is centred on the node's lower left corner, which this anchor puts at (500,
  // 475): 50 to either side, 25 up and down. Code that moves the anchor of a button moves its
  // touch area away from its picture.
  b->setAnchorPoint({0, 0.5f});
  // The picture now spans x 500…600, y 475…525; the rectangle is x 450…550, y 450…500.
  EXPECT_TRUE(tap({460, 460}));
  // This point is on the picture, which ends at x 600, but past the rectangle's right edge at 550.
  // The tap before it is the reverse case: off the picture, yet it fires.
  EXPECT_FALSE(tap({580, 500}));
  EXPECT_EQ(fired_, 1);
}

// The button hangs under inner, which stays visible itself; just its parent, panel, is hidden. A
// check of the button's own flag, or of its direct parent's, would let the first tap through, so
// the whole chain of ancestors counts.
TEST_F(ButtonsTest, NoTouchesWhileAnAncestorIsHidden) {
  Node* panel = Node::create();
  Node* inner = Node::create();
  panel->addChild(inner);
  scene_->addChild(panel);
  button(2.0f, inner);
  int belowTouches = 0;
  auto* below = EventListenerTouchOneByOne::create();
  below->onTouchBegan = [&](Touch*, Event*) { return ++belowTouches, true; };
  // At this priority the listener gets a touch after the button has had its chance. Its count
  // therefore tells whether the button claimed the touch: it rises to 1 while the panel is hidden
  // and stays at 1 once the button swallows the second tap.
  events()->addEventListenerWithFixedPriority(below, 10);

  panel->setVisible(false);
  tap({500, 500});
  EXPECT_EQ(fired_, 0);
  EXPECT_EQ(belowTouches, 1) << "an unclaimed touch goes on to what lies below";
  panel->setVisible(true);
  tap({500, 500});
  EXPECT_EQ(fired_, 1);
  EXPECT_EQ(belowTouches, 1);
}

TEST_F(ButtonsTest, PressSquashesAndReleaseOutsideSpringsBackWithoutFiring) {
  Sprite* b = button(1.0f);
  ASSERT_TRUE(touchBegan({500, 500}));
  frames(6);
  // The squash is finished after six frames, 0.1 s, and the next check six frames later shows that
  // the scale is held for as long as the finger stays down.
  EXPECT_NEAR(b->getScale(), 0.94f, 1e-4);
  frames(6);
  EXPECT_NEAR(b->getScale(), 0.94f, 1e-4);
  touchMoved({900, 900});
  touchEnded({900, 900});
  EXPECT_EQ(fired_, 0);
  frames(6);
  // Springing back has two parts: up past the normal size to 1.05 in six frames, then down to 1.0
  // within the next twelve. Leaving the button suppresses the click but not this animation, or the
  // button would stay squashed.
  EXPECT_NEAR(b->getScale(), 1.05f, 1e-4);
  frames(12);
  EXPECT_NEAR(b->getScale(), 1.0f, 1e-4);
}

TEST_F(ButtonsTest, CancelledTouchSpringsBackWithoutFiring) {
  Sprite* b = button(1.0f);
  ASSERT_TRUE(touchBegan({500, 500}));
  frames(12);
  // The phase is sent straight to the dispatcher. A cancelled touch has to undo the squash as a
  // release does, so 18 frames are allowed, the same 6 + 12 as for a release outside.
  events()->dispatchTouch(EventTouch::Phase::Cancelled, 0, {500, 500});
  frames(18);
  EXPECT_NEAR(b->getScale(), 1.0f, 1e-4);
  EXPECT_EQ(fired_, 0);
}

TEST_F(ButtonsTest, CustomPressAndReleaseActionsReplaceTheBuiltInOnes) {
  std::vector<std::string> seen;
  Sprite* b = Util::cretaeMenuCustom(
      "btn.png", [&](Node*) { seen.push_back("click"); }, [&](Node*) { seen.push_back("press"); },
      [&](Node*) { seen.push_back("release"); }, 1.0f, false);
  b->setPosition(500, 500);
  scene_->addChild(b);
  tap({500, 500});
  // The order matters to callers: the release action runs before the click, so a click handler
  // finds the button already let go.
  EXPECT_EQ(seen, (std::vector<std::string>{"press", "release", "click"}));
  // With both actions supplied the built-in scaling is not started, so no action is left running
  // on the node.
  EXPECT_EQ(b->getNumberOfRunningActions(), 0u);
}

TEST_F(ButtonsTest, ButtonConfHasSeparateWidthAndHeightFactors) {
  Node* target = Sprite::create("btn.png");
  target->setPosition(500, 500);
  scene_->addChild(target);
  ButtonConfSprite conf;
  conf.node = target;
  conf.conf.callback = [this](Node*) { ++fired_; };
  conf.conf.hitWidthFactor = 3.0f;
  conf.conf.hitHeightFactor = 1.0f;
  conf.conf.pressEffect = false;
  // When the configuration carries a node, that node itself becomes the button and is returned; no
  // second sprite is made. The string form further down makes a sprite from the picture name
  // instead.
  EXPECT_EQ(Util::createMenuCustom(conf), target);
  // Width factor 3 gives 300 units, x 350…650, so 351 is a hit. Height factor 1 leaves y at
  // 475…525, so 530 is a miss although the width was enlarged.
  EXPECT_TRUE(tap({351, 500}));
  EXPECT_FALSE(tap({500, 530}));
  EXPECT_EQ(fired_, 1);
  EXPECT_EQ(target->getScale(), 1.0f);

  ButtonConfString byName;
  byName.picture = "btn.png";
  // Adding 10 rather than 1 tells the two callbacks apart: 1 from the first button plus 10 from
  // this one makes 11. It stands at x 1200, well clear of the first rectangle.
  byName.conf.callback = [this](Node*) { fired_ += 10; };
  Sprite* made = Util::createMenuCustom(byName);
  ASSERT_NE(made, nullptr);
  made->setPosition(1200, 500);
  scene_->addChild(made);
  tap({1200, 500});
  EXPECT_EQ(fired_, 11);
}

TEST_F(ButtonsTest, AttachingToANodeReplacesItsListenersAndTellsTheModal) {
  Sprite* b = button(1.0f);
  // The modal is not put into the scene here, so this reference is what keeps it alive while its
  // allow list is read.
  RefPtr<DialogModal> modal(DialogModal::create());
  int second = 0;
  Util::cretaeMenuCustom(b, [&](Node*) { ++second; }, 1.0f, modal.get(), false, false);
  // Attaching a second time must not stack listeners. If the first one stayed, a single tap would
  // raise both fired_ and second; the checks below want 0 and 1.
  EXPECT_EQ(events()->getListenersForTarget(b).size(), 1u);
  EXPECT_EQ(modal->getAllows().size(), 1u);
  int below = 0;
  auto* l = EventListenerTouchOneByOne::create();
  l->onTouchBegan = [&](Touch*, Event*) { return ++below, true; };
  events()->addEventListenerWithFixedPriority(l, 10);
  tap({500, 500});
  EXPECT_EQ(fired_, 0);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(below, 1) << "swallowing was switched off";
}

TEST_F(ButtonsTest, DisableAndEnableTakeEffectAfterATenth) {
  Sprite* b = button(1.0f);
  Util::disableButton(b, true);
  // Disabling is delayed by 0.1 s, so a tap straight after the call still fires. Seven frames,
  // about 0.117 s, are enough to get past the delay, for enabling as well.
  EXPECT_TRUE(tap({500, 500}));
  EXPECT_EQ(fired_, 1);
  frames(7);
  EXPECT_FALSE(tap({500, 500}));
  EXPECT_EQ(fired_, 1);
  EXPECT_EQ(b->getColor(), (Color3B{120, 120, 120}));
  Util::enableButton(b);
  frames(7);
  EXPECT_EQ(b->getColor(), Color3B::white());
  EXPECT_TRUE(tap({500, 500}));
  EXPECT_EQ(fired_, 2);
}

TEST_F(ButtonsTest, MenuItemPicturesAreTintedForSelectedAndDisabled) {
  int clicks = 0;
  MenuItemSprite* item = Util::cretaeMenuItem("btn.png", [&](Ref*) { ++clicks; });
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->getNormalImage()->getColor(), Color3B::white());
  EXPECT_EQ(item->getSelectedImage()->getColor(), (Color3B{90, 90, 90}));
  EXPECT_EQ(item->getDisabledImage()->getColor(), (Color3B{90, 90, 90}));
  Menu* menu = Menu::create({item});
  // With the menu at the origin, the item's position is also its position in the scene, so the tap
  // at (500, 500) meets it.
  menu->setPosition(0, 0);
  item->setPosition(500, 500);
  scene_->addChild(menu);
  tap({500, 500});
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(Util::cretaeMenuItem("missing.png", {}), nullptr);
}

// Builds on the button fixture for its scene and picture, and counts press, hold and click
// separately so that the tests can tell which of them a touch caused.
class MenuItemExTest : public ButtonsTest {
 protected:
  int clicks_ = 0, holds_ = 0, presses_ = 0;
  CCMenuItemEx* item_ = nullptr;
  void SetUp() override {
    ButtonsTest::SetUp();
    item_ = CCMenuItemEx::create("btn.png", [this](Ref*) { ++clicks_; }, [this](Ref*) { ++holds_; });
    // A fatal failure in SetUp() makes GoogleTest skip the test body, so the tests can use item_
    // without checking it again.
    ASSERT_NE(item_, nullptr);
    item_->setPressCallback([this](Ref*) { ++presses_; });
    item_->setPosition(500, 500);
    Menu* menu = Menu::create({item_});
    menu->setPosition(0, 0);
    scene_->addChild(menu);
  }
};

TEST_F(MenuItemExTest, HeldTwoSecondsHoldsOnceThenClicksOnRelease) {
  ASSERT_TRUE(touchBegan({500, 500}));
  EXPECT_EQ(presses_, 1);
  advance(2.0);
  // Two seconds are twice the hold time, yet the hold fires once: it does not repeat while the
  // finger stays down. Nor does it use up the click, which still comes on release.
  EXPECT_EQ(holds_, 1);
  EXPECT_EQ(clicks_, 0);
  touchEnded({500, 500});
  EXPECT_EQ(clicks_, 1);
  EXPECT_EQ(holds_, 1);
}

TEST_F(MenuItemExTest, ReleasedAfterHalfASecondOnlyClicks) {
  ASSERT_TRUE(touchBegan({500, 500}));
  advance(0.5);
  touchEnded({500, 500});
  // Waits until 1.5 s after the press, past the one-second mark, to show that the release stopped
  // the hold timer instead of leaving it to fire later.
  advance(1.0);
  EXPECT_EQ(clicks_, 1);
  EXPECT_EQ(holds_, 0);
  EXPECT_EQ(item_->getHoldTime(), 0);
}

TEST_F(MenuItemExTest, HoldFiresAtOneSecondNotBefore) {
  ASSERT_TRUE(touchBegan({500, 500}));
  // Pins the limit to a single frame: nothing after 59 frames, the hold on the 60th.
  frames(59);
  EXPECT_EQ(holds_, 0);
  frame();
  EXPECT_EQ(holds_, 1);
  touchMoved({900, 900});
  touchEnded({900, 900});
  EXPECT_EQ(clicks_, 0) << "released off the item";
}

TEST_F(MenuItemExTest, PicturesAreTintedAndSheetFramesWork) {
  EXPECT_EQ(item_->getSelectedImage()->getColor(), (Color3B{90, 90, 90}));
  SpriteFrameCache::shared().registerFrame("btn_frame.png", "btn.png", {0, 0, 50, 50});
  // The last argument makes the name a sheet frame instead of a picture file. The size is then
  // that of the 50 × 50 frame, not of the 100 × 50 picture it is cut from.
  CCMenuItemEx* framed = CCMenuItemEx::create("btn_frame.png", {}, {}, true);
  ASSERT_NE(framed, nullptr);
  EXPECT_EQ(framed->getContentSize(), (Size{50, 50}));
  EXPECT_EQ(CCMenuItemEx::create("nope.png", {}, {}), nullptr);
}

// A plain struct with no engine base class, so the member function forms must accept any target
// type. Its counters are reached through the pointer given at creation, so it has to outlive the
// taps.
struct Owner {
  int clicks = 0, holds = 0, custom = 0;
  void menuClick(Ref*) { ++clicks; }
  void menuHold(Ref*) { ++holds; }
  void menuCustom(Node*) { ++custom; }
};

TEST_F(ButtonsTest, MemberFunctionFormsBindToTheirTarget) {
  Owner owner;
  MenuItemSprite* item = Util::cretaeMenuItem(&owner, "btn.png", &Owner::menuClick);
  ASSERT_NE(item, nullptr);
  item->activate();
  EXPECT_EQ(owner.clicks, 1);

  CCMenuItemEx* held = CCMenuItemEx::create(Sprite::create("btn.png"), Sprite::create("btn.png"), &owner,
                                            &Owner::menuClick, &Owner::menuHold);
  CCMenuItemEx* withDisabled = CCMenuItemEx::create(Sprite::create("btn.png"), Sprite::create("btn.png"),
                                                    Sprite::create("btn.png"), &owner, &Owner::menuClick, &Owner::menuHold);
  ASSERT_TRUE(held && withDisabled);
  EXPECT_NE(withDisabled->getDisabledImage(), nullptr);
  Menu* menu = Menu::create({held});
  menu->setPosition(0, 0);
  held->setPosition(800, 300);
  scene_->addChild(menu);
  ASSERT_TRUE(touchBegan({800, 300}));
  advance(1.2);
  touchEnded({800, 300});
  EXPECT_EQ(owner.holds, 1);
  // One click came from activate() above and one from letting go after the 1.2 s hold.
  EXPECT_EQ(owner.clicks, 2);

  Sprite* custom = Util::cretaeMenuCustom(&owner, "btn.png", &Owner::menuCustom, false);
  ASSERT_NE(custom, nullptr);
  custom->setPosition(1500, 300);
  scene_->addChild(custom);
  tap({1500, 300});
  EXPECT_EQ(owner.custom, 1);
}

}  // namespace
}  // namespace mzo::testing
