// The names the play scene and its celebrations make at run time resolve in the generated art.
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

#include "game_fixture.h"
#include "platform/media/media.h"
#include "platform/storage/file_utils.h"
#include "platform/texture.h"
#include "reels/machine_looks.h"

namespace {

// Concatenation without operator+ on temporaries (GCC 12 warns falsely about it at -O3).
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out.append(p);
  return out;
}

// Each test asks the real asset lookup for names and loads nothing itself. SetUp points that
// lookup at the build's assets directory, and TearDown takes it away again, so tests on other
// fixtures do not depend on generated art.
class GeneratedArt : public mzo::testing::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    // The environment variable wins over the directory compiled in, so the same binary can check
    // another build tree.
    const char* build = std::getenv("MZO_BUILD_DIR");
    engine::media::MediaOptions options;
    options.assetRoot = std::string(build ? build : MZO_PLAY_BUILD_DIR) + "/assets";
    // The search paths are emptied before the media layer is installed, so a name cannot resolve
    // through a directory set earlier.
    engine::FileUtils::shared().setSearchPaths({});
    engine::media::install(options);
  }
  void TearDown() override {
    engine::media::uninstall();
    // The frame cache is shared by the whole process; frames left in it could answer a later
    // test's lookup.
    engine::SpriteFrameCache::shared().removeAllSpriteFrames();
    GameTest::TearDown();
  }
  // An empty path means not found. This shows that a file exists under the name, not that it
  // decodes.
  static bool resolves(const std::string& name) { return !engine::FileUtils::shared().fullPathForFilename(name).empty(); }
};

TEST_F(GeneratedArt, RunTimeNamesResolve) {
  // The numbers start at 0 and are not padded: idlespin0.png to idlespin18.png, then longspin0.png
  // to longspin9.png.
  for (int i = 0; i < 19; ++i) EXPECT_TRUE(resolves(cat({"idlespin/idlespin", std::to_string(i), ".png"}))) << i;
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(resolves(cat({"longspin/longspin", std::to_string(i), ".png"}))) << i;
  for (const char* name : {"game_bg1.png", "game_panel_bg.png", "btn_subbet.png", "btn_addbet.png", "spin_normal.png",
                           "spin_auto.png", "spin_free.png", "fnt_totalbet.fnt", "fnt_lastwin.fnt", "fnt_megawin.fnt",
                           "psx_firefly.plist", "ps_fireworks.plist", "psx_money_rain.plist", "light.jpg",
                           "winbar_upper.png", "winbar_youwin.png", "winbar_fontbg.png", "winbar_floor.png",
                           "img_reward_bg.png", "img_reward_context.png", "mega_win.json", "mega_win.atlas",
                           "5akind.json", "5akind.atlas", "free_spins.json", "free_spins.atlas"}) {
    EXPECT_TRUE(resolves(name)) << name;
  }
  for (const char* sound : {"spin_win", "no_money", "button_buy_coins", "button_buy_gems", "active_auto", "button",
                            "coins_get_long", "bonus_voice", "bonus_splash", "spin_fs", "mission_go", "you_win_fly",
                            "you_win", "win", "fiveofkind", "freespin", "levelup", "fw", "fw_total", "light",
                            "dialog_dismiss", "spin2", "spin4", "spin9", "spin10"}) {
    // A sound may lie at the top of the assets or under sfx; either place satisfies the check.
    EXPECT_TRUE(resolves(cat({sound, ".mp3"})) || resolves(cat({"sfx/", sound, ".mp3"}))) << sound;
  }
}

TEST_F(GeneratedArt, EveryMachinesBonusFrameAndSpinMusicResolve) {
  for (int id = 1; id <= 10; ++id) {
    SCOPED_TRACE(id);
    Game* g = open(id);
    // An assertion rather than an expectation, because g is dereferenced below.
    ASSERT_NE(g, nullptr);
    // The symbol is a frame, not a file of its own, so it is looked up in the frame cache; for
    // machine 3 the name is s3-bonus.png.
    EXPECT_NE(engine::SpriteFrameCache::shared().getSpriteFrameByName(cat({"s", std::to_string(id), "-bonus.png"})), nullptr);
    // The name comes from the opened machine itself, so a changed return value is checked without
    // editing a list here.
    const std::string music = g->musicStringOfSpin();
    EXPECT_TRUE(resolves(cat({music, ".mp3"})) || resolves(cat({"sfx/", music, ".mp3"}))) << music;
  }
}

}  // namespace
