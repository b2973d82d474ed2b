/*
 * Checks the life of a dialog: it slides in from above while the background dims, blocks touches
 * meant for what lies below, and slides out and leaves its parent when dismissed. Tests open a
 * dialog in a fresh scene, step a fixed number of frames and compare position and opacity with the
 * timetable of the slide. The modal layer underneath is also tested alone.
 */
#include <gtest/gtest.h>

#include "platform/event_dispatcher.h"
#include "platform/sprite.h"
#include "support/ui_fixture.h"
#include "ui/dialog_interface.h"

using namespace engine;

namespace mzo::testing {
namespace {

class DialogTest : public UiTest {
 protected:
  Scene* scene_ = nullptr;
  void SetUp() override {
    UiTest::SetUp();
    scene_ = runScene();
  }
  // The scene holds the dialog and the caller gets a plain pointer, so a test that looks at the
  // dialog after its removal wraps the result in a RefPtr.
  DialogInterface* open(std::function<void(Layer*)> layout = {}) {
    DialogInterface* dialog = DialogInterface::create(std::move(layout));
    scene_->addChild(dialog, DialogInterface::kZOrder);
    return dialog;
  }
};

TEST_F(DialogTest, SlidesInWithItsFourMovesAndDims) {
  DialogInterface* dialog = open();
  EXPECT_EQ(dialog->getContent()->getPosition(), Vec2(0, 1080));
  EXPECT_EQ(dialog->getDimmer()->getOpacity(), 0);
  struct Step {
    int frames;  // since creation
    float y;
  };
  // 0.3 s to rest − 40, 0.1 s to rest + 20, 0.06 s to rest + 10, 0.03 s to rest.
  int done = 0;
  for (Step s : {Step{18, -40}, Step{24, 20}, Step{30, 0}}) {
    // Step.frames counts from creation, so just the difference is run: 18, then 6, then 6. The
    // whole slide lasts 0.49 s, or 29.4 frames, and is therefore at rest by frame 30.
    frames(s.frames - done);
    done = s.frames;
    EXPECT_NEAR(dialog->getContent()->getPositionY(), s.y, 0.01f) << "after " << s.frames << " frames";
    if (s.frames == 18) {
      // The dimming ends together with the first move, not with the whole slide.
      EXPECT_EQ(dialog->getDimmer()->getOpacity(), 160);
    }
  }
  EXPECT_EQ(dialog->getContent()->getPositionX(), 0);
}

TEST_F(DialogTest, RestPositionAndDimOpacitySetInLayoutAreHonoured) {
  struct Custom : DialogInterface {
    void layout(Layer*) override {
      restX_ = 100;
      restY_ = -50;
      dimOpacity_ = 200;
    }
  };
  Custom* dialog = DialogInterface::createDialog<Custom>();
  ASSERT_NE(dialog, nullptr);
  scene_->addChild(dialog, 11);
  frames(18);
  EXPECT_NEAR(dialog->getContent()->getPositionX(), 100, 0.01f);
  // The overshoot is measured from the rest position: −50 − 40 = −90 at frame 18, then −50 once
  // the slide is over.
  EXPECT_NEAR(dialog->getContent()->getPositionY(), -90, 0.01f);
  EXPECT_EQ(dialog->getDimmer()->getOpacity(), 200);
  frames(12);
  EXPECT_NEAR(dialog->getContent()->getPositionY(), -50, 0.01f);
}

TEST_F(DialogTest, ShowHookRunsOneFrameAfterCreationWhileStillSliding) {
  int shown = 0;
  DialogInterface* dialog = DialogInterface::create();
  // The hook is set after create() and still runs, because the dialog waits one frame before
  // calling it.
  dialog->setShowHook([&] { ++shown; });
  scene_->addChild(dialog, 11);
  EXPECT_EQ(shown, 0);
  frame();
  EXPECT_EQ(shown, 1);
  EXPECT_GT(dialog->getContent()->getPositionY(), 500) << "the slide has only just begun";
  frames(60);
  EXPECT_EQ(shown, 1);
}

TEST_F(DialogTest, ChildrenAreModalDimmerContentInThatOrder) {
  DialogInterface* dialog = open();
  const auto& children = dialog->getChildren();
  ASSERT_EQ(children.size(), 3u);
  // Child order decides drawing and touch order: content lies on top and its buttons get a touch
  // first, while the modal at the bottom takes what is left.
  EXPECT_EQ(children[0], dialog->getModal());
  EXPECT_EQ(children[1], dialog->getDimmer());
  EXPECT_EQ(children[2], dialog->getContent());
  EXPECT_EQ(dialog->getDimmer()->getContentSize(), director()->getWinSize());
}

TEST_F(DialogTest, OnAWiderScreenTheDimmerCoversTheMarginsToo) {
  director()->setDesignResolutionSize(2220, 1200);
  scene_ = runScene();
  DialogInterface* dialog = open();
  // Half of the extra space on each side of the 1920 × 1080 game area: (2220 − 1920) / 2 = 150 and
  // (1200 − 1080) / 2 = 60.
  EXPECT_EQ(dialog->getDimmer()->getPosition(), Vec2(-150, -60));
  EXPECT_EQ(dialog->getDimmer()->getContentSize(), (Size{2220, 1200}));
  EXPECT_EQ(dialog->getContent()->getPosition(), Vec2(0, 1080)) << "starts above the game area's top edge";
}

TEST_F(DialogTest, DismissSlidesOutInATenthAndRemovesTheDialog) {
  // The scene lets go of the dialog on the sixth frame of the slide-out; this reference keeps it
  // readable for the checks after that.
  RefPtr<DialogInterface> dialog(open());
  frames(40);
  int hooks = 0;
  dialog->setDismissHook([&] { ++hooks; });
  dialog->_dimiss();
  EXPECT_TRUE(store().getBool("pause_ads", false));
  EXPECT_EQ(hooks, 1);
  frames(5);
  EXPECT_NE(dialog->getParent(), nullptr) << "still sliding out";
  frame();
  EXPECT_NEAR(dialog->getContent()->getPositionY(), 1080, 0.01f);
  EXPECT_EQ(dialog->getDimmer()->getOpacity(), 0);
  EXPECT_EQ(dialog->getParent(), nullptr) << "removed as soon as the slide-out ends";
}

TEST_F(DialogTest, DismissWithoutHookStillSetsPauseAdsAndASecondCloseIsIgnored) {
  RefPtr<DialogInterface> dialog(open());
  store().setBool("pause_ads", false);
  int hooks = 0;
  dialog->_dimiss();
  EXPECT_TRUE(store().getBool("pause_ads", false));
  // Installed after the first close, so a second close that was not ignored would raise hooks to
  // 1.
  dialog->setDismissHook([&] { ++hooks; });
  dialog->_dimiss();
  EXPECT_EQ(hooks, 0);
  frames(10);
  EXPECT_EQ(dialog->getParent(), nullptr);
}

TEST_F(DialogTest, ATouchOutsideEveryButtonIsSwallowedByTheModal) {
  picture("below.png", 400, 400);
  picture("ok.png", 200, 100);
  int belowTaps = 0, okTaps = 0;
  Sprite* below = Util::cretaeMenuCustom("below.png", [&](Node*) { ++belowTaps; });
  below->setPosition(300, 300);
  scene_->addChild(below);
  // Proves first that the lower button does react, otherwise its silence under the dialog would
  // show nothing.
  ASSERT_TRUE(tap({300, 300}));
  ASSERT_EQ(belowTaps, 1);

  DialogInterface* dialog = open([&](Layer* content) {
    Sprite* ok = Util::cretaeMenuCustom("ok.png", [&](Node*) { ++okTaps; }, 1.0f, nullptr);
    ok->setPosition(960, 540);
    content->addChild(ok);
  });
  int modalTouches = 0;
  dialog->getModal()->setTouchHook([&] { ++modalTouches; });
  frames(40);
  // The tap still counts as claimed, but now by the modal: its hook runs and belowTaps stays at 1.
  EXPECT_TRUE(tap({300, 300}));
  EXPECT_EQ(belowTaps, 1);
  EXPECT_EQ(modalTouches, 1);
  EXPECT_TRUE(tap({960, 540}));
  EXPECT_EQ(okTaps, 1);
  // The dialog's own button took the second tap before the modal could, so the modal's count does
  // not move.
  EXPECT_EQ(modalTouches, 1);
}

TEST_F(DialogTest, BareModalClaimsEveryTouchAndKeepsItsAllowList) {
  RefPtr<DialogModal> modal(DialogModal::create());
  int touches = 0;
  modal->setTouchHook([&] { ++touches; });
  auto* listener = EventListenerTouchOneByOne::create();
  modal->addAllow(listener);
  // A null menu is ignored, which leaves the one listener in the list.
  modal->addAllow(static_cast<Menu*>(nullptr));
  EXPECT_EQ(modal->getAllows().size(), 1u);
  scene_->addChild(modal.get());
  EXPECT_TRUE(tap({5, 5}));
  EXPECT_TRUE(tap({1900, 1000}));
  EXPECT_EQ(touches, 2);
  modal->clearAllows();
  EXPECT_TRUE(modal->getAllows().empty());

  // Taken out and put back, it swallows again.
  modal->removeFromParentAndCleanup(false);
  // With the modal out of the scene nothing claims the touch. The RefPtr keeps it alive until it
  // is added again.
  EXPECT_FALSE(tap({5, 5}));
  scene_->addChild(modal.get());
  EXPECT_TRUE(tap({5, 5}));
  EXPECT_EQ(touches, 3);
}

}  // namespace
}  // namespace mzo::testing
