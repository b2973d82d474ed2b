/*
 * Builds the toolkit's demo scenes by name, runs them against the simulated clock and checks that
 * they yield a node tree. Two scenes are then looked at more closely: a running count at a known
 * moment, and a dialog closed by tapping its button.
 */
#include <gtest/gtest.h>

#include "platform/automation/shell.h"
#include "support/ui_fixture.h"
#include "ui/bmfont_ex.h"
#include "ui/demo_scene.h"

using namespace engine;

namespace mzo::testing {
namespace {

class DemoSceneTest : public UiTest {};

TEST_F(DemoSceneTest, EveryToolkitSceneBuildsAndRunsForTwoSeconds) {
  // Registration comes first, since the loop creates the scenes through the automation lookup by
  // name.
  ui::registerToolkitDemoScenes();
  for (const auto& name : ui::toolkitDemoSceneNames()) {
    Scene* scene = createAutomationScene(name);
    ASSERT_NE(scene, nullptr) << name;
    runScene(scene);
    advance(2.0);
    Json::Value tree = AutomationShell::describeTree(director()->getRunningScene());
    EXPECT_FALSE(tree.isNull()) << name;
    director()->reset();
    // The director is reset between scenes and given the fixture's renderer again before the next
    // one runs.
    director()->setRenderer(&renderer_);
  }
  EXPECT_EQ(ui::createToolkitDemoScene("nope"), nullptr);
}

TEST_F(DemoSceneTest, CountSceneIsMidCountAfterOneSecond) {
  Scene* scene = runScene(ui::createToolkitDemoScene("ui_count"));
  advance(1.0);
  auto* label = static_cast<CCBMFontEx*>(scene->getChildByName("canvas")->getChildByName("count"));
  ASSERT_NE(label, nullptr);
  // One second is 60 frames at 1111 each, 66,660, which the label shows with a dollar sign and a
  // thousands comma.
  EXPECT_EQ(label->getCurrentValue(), 60 * 1111);
  EXPECT_EQ(label->getString(), "$66,660");
}

TEST_F(DemoSceneTest, DialogSceneClosesFromItsButton) {
  Scene* scene = runScene(ui::createToolkitDemoScene("ui_dialog"));
  Node* canvas = scene->getChildByName("canvas");
  ASSERT_NE(canvas->getChildByName("dialog"), nullptr);
  // Lets the slide-in end first, so that the button is at its resting place when tapped.
  advance(1.0);
  EXPECT_TRUE(tap(AutomationShell::canvasToWorld({1400, 830})));
  advance(0.5);
  EXPECT_EQ(canvas->getChildByName("dialog"), nullptr);
}

}  // namespace
}  // namespace mzo::testing
