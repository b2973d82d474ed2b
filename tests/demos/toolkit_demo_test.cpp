#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>
#include <json/reader.h>

#include "platform/automation/shell.h"
#include "support/requires.h"
#include "support/ui_fixture.h"
#include "ui/bmfont_ex.h"
#include "demos/automation.h"
#include "demos/toolkit_demo.h"

using namespace engine;

namespace mzo::testing {
namespace {

class ToolkitDemo : public UiTest {};

TEST_F(ToolkitDemo, EveryToolkitSceneBuildsAndRunsForTwoSeconds) {
  demos::registerAutomation();
  for (const auto& name : demos::toolkitDemoNames()) {
    Scene* scene = createAutomationScene(name);
    ASSERT_NE(scene, nullptr) << name;
    runScene(scene);
    advance(2.0);
    Json::Value tree = AutomationShell::describeTree(director()->getRunningScene());
    EXPECT_FALSE(tree.isNull()) << name;
    // Each scene starts on a reset Director, and the fixture's renderer is attached again for the
    // next pass.
    director()->reset();
    director()->setRenderer(&renderer_);
  }
  EXPECT_EQ(demos::createToolkitDemo("nope"), nullptr);
}

TEST_F(ToolkitDemo, CountSceneIsMidCountAfterOneSecond) {
  Scene* scene = runScene(demos::createToolkitDemo("ui_count"));
  advance(1.0);
  auto* label = static_cast<CCBMFontEx*>(scene->getChildByName("canvas")->getChildByName("count"));
  ASSERT_NE(label, nullptr);
  // After one second the counter has made 60 steps of 1111, which is 66660; the label shows it
  // with a dollar sign and grouping.
  EXPECT_EQ(label->getCurrentValue(), 60 * 1111);
  EXPECT_EQ(label->getString(), "$66,660");
}

TEST_F(ToolkitDemo, DialogSceneClosesFromItsButton) {
  Scene* scene = runScene(demos::createToolkitDemo("ui_dialog"));
  Node* canvas = scene->getChildByName("canvas");
  ASSERT_NE(canvas->getChildByName("dialog"), nullptr);
  advance(1.0);
  // The button position is given in canvas units and converted to world coordinates for the tap.
  // The dialog gets a second to run before it and half a second to close after it.
  EXPECT_TRUE(tap(AutomationShell::canvasToWorld({1400, 830})));
  advance(0.5);
  EXPECT_EQ(canvas->getChildByName("dialog"), nullptr);
}

TEST_F(ToolkitDemo, ScreenshotScriptsAreValidAndNameToolkitScenes) {
  const char* source = std::getenv("MZO_SOURCE_DIR");
  MZO_REQUIRE(source, "MZO_SOURCE_DIR is not set (run through ctest)");
  auto names = demos::toolkitDemoNames();
  for (const auto& name : names) {
    std::ifstream in(std::string(source) + "/assets/demo/" + name + ".jsonl");
    ASSERT_TRUE(in) << name;
    std::string line;
    int screenshots = 0, lineNo = 0;
    while (std::getline(in, line)) {
      ++lineNo;
      Json::Value cmd;
      std::string errors;
      std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
      ASSERT_TRUE(reader->parse(line.data(), line.data() + line.size(), &cmd, &errors)) << name << ":" << lineNo;
      ASSERT_TRUE(cmd["cmd"].isString()) << name << ":" << lineNo;
      if (cmd["cmd"] == "scene") {
        EXPECT_EQ(cmd["name"].asString(), name);
      }
      if (cmd["cmd"] == "screenshot") {
        ++screenshots;
        EXPECT_TRUE(cmd["path"].isString());
      }
    }
    EXPECT_GT(screenshots, 0) << name;
  }
}

}  // namespace
}  // namespace mzo::testing
