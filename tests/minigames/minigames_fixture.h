#pragma once
// The mini-games on the headless engine and the manual clock: the dialogs' test bed (pictures,
// recording host and backend, a loaded ledger) plus the mini-games' own pictures, the digit
// sheet, and a lobby loading scene that only says where the game went.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/setting_keys.h"
#include "data/user_default_sql.h"
#include "dialogs/dialog_fixture.h"
#include "platform/scene.h"
#include "ui/scene_table.h"

namespace mzo::testing {

// The reference generator: the 48-bit linear congruence of srand48/lrand48, written anew.
class Ref48 {
 public:
  explicit Ref48(long seed) { x_ = ((static_cast<uint64_t>(seed) & 0xffffffffu) << 16) | 0x330e; }
  long operator()() {
    x_ = (0x5deece66dULL * x_ + 0xb) & ((uint64_t{1} << 48) - 1);
    return static_cast<long>(x_ >> 17);
  }
  void skip(int n) {
    for (int i = 0; i < n; ++i) (*this)();
  }

 private:
  uint64_t x_;
};

class MiniGamesTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    for (const auto& [name, w, h] : std::initializer_list<std::tuple<const char*, float, float>>{
             {"cg_bg.png", 1920, 1080}, {"cg_title.png", 800, 140}, {"cg_bar.png", 30, 600},
             {"cg_bar_bg.png", 50, 640}, {"cg_chestbox_closed.png", 260, 220}, {"cg_chestbox_opened.png", 260, 240},
             {"cg_type0.png", 90, 90}, {"cg_type1.png", 90, 90}, {"cg_type2.png", 90, 90}, {"img_rg0.png", 200, 180},
             {"img_reward_game_bg.png", 1920, 1080}, {"img_bonus_game_bg.png", 1920, 1080},
             {"img_bonus_game_win.png", 700, 400}, {"img_bonus_game_round_bg.png", 760, 760},
             {"img_bonus_game_round.png", 700, 700}, {"img_bonus_game_arrow.png", 120, 160},
             {"img_bonus_game_title.png", 900, 160}, {"btn_bonus_game0.png", 260, 260},
             {"btn_bonus_game1.png", 260, 260}, {"sb_bg.png", 480, 230}, {"sb_light.png", 480, 480},
             {"sb_slotbg.png", 400, 260}, {"sb_coins_static.png", 420, 90}, {"title_bg.png", 1920, 140},
             {"digits_sheet.png", 500, 72}})
      picture(name, w, h);
    for (int k = 0; k < 12; ++k) picture("bonus_fire/selectedfire" + std::to_string(k) + ".png", 300, 300);
    for (int d = 0; d < 10; ++d)
      engine::SpriteFrameCache::shared().registerFrame(std::to_string(d) + ".png", "digits_sheet.png",
                                                       {50.0f * d, 0, 50, 72});
    scenes::reset();
    scenes::set(scenes::Opener::LoadingLobby, [](int) {
      engine::Scene* s = engine::Scene::create();
      s->setName("loading-lobby");
      return s;
    });
  }
  void TearDown() override {
    scenes::reset();
    DialogsTest::TearDown();
  }
  static UserDefaultSQL* settings() { return UserDefaultSQL::getInstance(); }
  static std::string runningName() {
    engine::Scene* s = director()->getRunningScene();
    return s ? s->getName() : std::string();
  }
  // Runs frames until pred holds, at most limit seconds; the seconds it took.
  template <class Pred>
  static double until(Pred pred, double limit = 20.0) {
    double t = 0;
    while (!pred() && t < limit) {
      frame();
      t += engine::Director::kFrameSeconds;
    }
    return t;
  }
};

}  // namespace mzo::testing
