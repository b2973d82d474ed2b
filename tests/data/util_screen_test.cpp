/*
 * Checks how UtilData turns a frame size into a design area, chooses the small or the large
 * artwork, and keeps a stored list of search paths. A test sets the frame size or a stored setting
 * first and then calls the code that reads it: setResolution() for the design area, setResouces()
 * for the folders, isSD() for the choice alone. These values live in statics and singletons that
 * outlast a test, so the fixture puts the frame and scale back. Damaged settings are checked
 * twice, by the fallback result and by the lines in the captured log.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "config/globals.h"
#include "config/setting_keys.h"
#include "data/util.h"
#include "platform/director.h"
#include "platform/storage/file_utils.h"
#include "support/data_settings_fixture.h"

namespace {

class UtilScreen : public mzo::testing::DataSettingsTest {
 protected:
  void TearDown() override {
    // A 1920x1080 frame with factor 1 matches the canvas exactly, so a later test does not inherit
    // the odd frame sizes used here. The base teardown runs last.
    UtilData::setFrameSize(1920, 1080);
    UtilData::setResolution();
    engine::Director::getInstance()->setContentScaleFactor(1);
    DataSettingsTest::TearDown();
  }
};

TEST_F(UtilScreen, DesignSizeOfTheThreeScreens) {
  struct Case { float w, h, designW, designH, offX, offY; };
  // The design area keeps the frame's shape and grows on one axis only. For 2960x1440 the height
  // stays 1080 and the width becomes 2960 * 1080 / 1440 = 2220, leaving (2220 - 1920) / 2 = 150 at
  // each side. For 1024x768 the width stays 1920, the height becomes 1440 and the vertical offset
  // is 180.
  const Case cases[] = {{2560, 1440, 1920, 1080, 0, 0},
                        {2960, 1440, 2220, 1080, 150, 0},
                        {1024, 768, 1920, 1440, 0, 180}};
  for (const auto& c : cases) {
    UtilData::setFrameSize(c.w, c.h);
    UtilData::setResolution();
    EXPECT_NEAR(UtilData::designWidth(), c.designW, 0.5) << c.w << "x" << c.h;
    EXPECT_NEAR(UtilData::designHeight(), c.designH, 0.5);
    EXPECT_NEAR(UtilData::offsetX(), c.offX, 0.5);
    EXPECT_NEAR(UtilData::offsetY(), c.offY, 0.5);
    EXPECT_FLOAT_EQ(UtilData::scale(), std::max(UtilData::scaleX(), UtilData::scaleY()));
    // The design area always contains the canvas.
    EXPECT_GE(UtilData::designWidth(), kFIXED_WIDTH - 0.01f);
    EXPECT_GE(UtilData::designHeight(), kFIXED_HEIGHT - 0.01f);
  }
  // On a 4:3 frame the width fits exactly and the height is the larger ratio, so the scale is 1440
  // / 1080, about 1.333.
  UtilData::setFrameSize(1024, 768);
  UtilData::setResolution();
  EXPECT_NEAR(UtilData::scale(), 1440.0f / 1080.0f, 1e-4);
}

TEST_F(UtilScreen, SmallArtworkUpTo1280Pixels) {
  // The limit is inclusive: 1280 is still small, 1281 is not. No setResolution() is needed, as
  // isSD() follows the frame width directly.
  UtilData::setFrameSize(1280, 720);
  EXPECT_TRUE(UtilData::isSD());
  UtilData::setFrameSize(1281, 720);
  EXPECT_FALSE(UtilData::isSD());
}

TEST_F(UtilScreen, IssdInPluginsOverridesTheWidth) {
  UtilData::setFrameSize(1281, 720);
  // A boolean "issd" wins in both directions: true makes the 1281 frame small, and false below
  // makes the 800 frame large.
  store().setString(keys::pluginsJson, "{\"issd\": true}");
  EXPECT_TRUE(UtilData::isSD());
  UtilData::setFrameSize(800, 480);
  store().setString(keys::pluginsJson, "{\"issd\": false}");
  EXPECT_FALSE(UtilData::isSD());
}

TEST_F(UtilScreen, CorruptPluginsFallsBackToTheWidthWithOneLine) {
  UtilData::setFrameSize(800, 480);
  store().setString(keys::pluginsJson, "{\"issd\": tr");
  EXPECT_TRUE(UtilData::isSD());
  EXPECT_TRUE(log_.contains("plugins.json setting does not parse"));
  store().setString(keys::pluginsJson, "[1,2]");
  EXPECT_TRUE(UtilData::isSD());
  store().setString(keys::pluginsJson, "{\"issd\": \"yes\"}");
  EXPECT_TRUE(UtilData::isSD());
  EXPECT_TRUE(log_.contains("\"issd\" is not a boolean"));
}

// Each way the stored plugins configuration can be damaged: the width decides, with one line.
TEST_F(UtilScreen, EachCorruptPluginsSettingGetsOneLine) {
  struct Case { const char* text; const char* line; };
  const Case cases[] = {{"{\"issd\": tr", "does not parse"},
                        {"[1,2]", "not a JSON object"},
                        {"\"issd\"", "not a JSON object"},
                        {"null", "not a JSON object"},
                        {"{\"issd\": \"yes\"}", "\"issd\" is not a boolean"},
                        {"{\"issd\": null}", "\"issd\" is not a boolean"},
                        {"{\"issd\": {}}", "\"issd\" is not a boolean"}};
  // The width fallback gives true for 800 and false for 1920, so damaged text that forced one
  // fixed answer would fail at one of the two widths.
  for (float width : {800.0f, 1920.0f}) {
    UtilData::setFrameSize(width, 480);
    for (const auto& c : cases) {
      store().setString(keys::pluginsJson, c.text);
      // Counted after the setting is stored, so the difference is what the single isSD() call
      // logged.
      size_t before = log_.lines().size();
      EXPECT_EQ(UtilData::isSD(), width <= 1280) << c.text;
      auto lines = log_.lines();
      ASSERT_EQ(lines.size(), before + 1) << c.text;
      EXPECT_NE(lines.back().find(c.line), std::string::npos) << lines.back();
    }
  }
}

TEST_F(UtilScreen, ResourceFoldersForEachSet) {
  UtilData::setFrameSize(1280, 720);
  UtilData::setResouces();
  EXPECT_EQ(engine::FileUtils::shared().getSearchPaths().size(), 3u);
  EXPECT_FLOAT_EQ(UtilData::contentScaleFactor(), 0.5f);
  // The order matters: the artwork folder comes first, then sfx and psx.
  auto paths = engine::FileUtils::shared().getSearchPaths();
  EXPECT_NE(paths[0].find("sd"), std::string::npos);
  EXPECT_NE(paths[1].find("sfx"), std::string::npos);
  EXPECT_NE(paths[2].find("psx"), std::string::npos);
}

TEST_F(UtilScreen, TheChosenSetReplacesAFolderTheEngineSeeded) {
  struct Case { float width; const char* chosen; const char* other; };
  for (const Case& c : {Case{1280, "sd/", "hd/"}, Case{1920, "hd/", "sd/"}}) {
    // The list starts with the folder of the set that will not be chosen. setResouces() has to
    // remove it, not just add its own folder beside it, and the chosen folder may appear only
    // once.
    engine::FileUtils::shared().setSearchPaths({c.other, "sfx", "psx"});
    UtilData::setFrameSize(c.width, c.width * 9 / 16);
    UtilData::setResouces();
    const auto paths = engine::FileUtils::shared().getSearchPaths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), std::string(c.other)), 0) << c.width;
    EXPECT_EQ(std::count(paths.begin(), paths.end(), std::string(c.chosen)), 1) << c.width;
  }
}

TEST_F(UtilScreen, StoredSearchPathsAreSortedDistinctAndUnderTheWritableFolder) {
  UtilData::addSearchPath("zeta");
  UtilData::addSearchPath("alpha");
  UtilData::addSearchPath("zeta");
  // addSearchPath() flushes by itself, so nothing is left pending for the caller to write.
  EXPECT_FALSE(store().hasPendingChanges());
  Json::Value list = Dispather::parse(store().getString(keys::searchPath, ""));
  ASSERT_TRUE(list.isArray());
  EXPECT_EQ(list.size(), 2u);
  EXPECT_NE(store().getString(keys::searchPath, "").find('\n'), std::string::npos);  // styled form
  UtilData::loadSearchPaths();
  auto paths = engine::FileUtils::shared().getSearchPaths();
  ASSERT_EQ(paths.size(), 2u);
  // rfind() with position 0 returns 0 only when the path starts with the given text, so whatever
  // follows the folder name is left open.
  EXPECT_EQ(paths[0].rfind(dir_.str() + "alpha", 0), 0u);
  EXPECT_EQ(paths[1].rfind(dir_.str() + "zeta", 0), 0u);
}

TEST_F(UtilScreen, BadStoredSearchPathsAreSkipped) {
  store().setString(keys::searchPath, "not json");
  UtilData::loadSearchPaths();
  EXPECT_TRUE(engine::FileUtils::shared().getSearchPaths().empty());
  EXPECT_TRUE(log_.contains("SEARCH_PATH"));
  // Two of the three entries are refused: "../outside" climbs out of the writable folder and 5 is
  // not a string. The good entry between them is still loaded.
  store().setString(keys::searchPath, "[\"../outside\", \"ok\", 5]");
  size_t before = log_.lines().size();
  UtilData::loadSearchPaths();
  ASSERT_EQ(engine::FileUtils::shared().getSearchPaths().size(), 1u);
  EXPECT_EQ(log_.lines().size(), before + 2);  // one line for each skipped entry
}

}  // namespace
