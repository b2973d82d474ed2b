/*
 * Prepares a complete lobby for each test and offers helpers to drive and inspect it. SetUp()
 * clears shared state, loads the missions, registers the art, fixes the ledger and pop-up settings
 * and installs recording seams; a test then adjusts settings or the current mission and calls
 * enterLobby(). That order counts, because the lobby takes its mission, pop-up plan and draws from
 * what is stored when it is built. Exits and backend calls are collected in members, so a test can
 * compare them before and after an action.
 */
#pragma once
// The lobby on the headless engine and the manual clock: the shipped line of missions in the
// settings, the pictures and frames the lobby names (with their catalogue sizes), a recording
// host and backend, the ledger loaded, the pop-ups not due, and the seams recording what they do.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/globals.h"
#include "config/setting_keys.h"
#include "data/data_center.h"
#include "lobby/lobby.h"
#include "lobby/seams.h"
#include "lobby/title.h"
#include "missions/task_manger.h"
#include "platform/device.h"
#include "platform/scene.h"
#include "platform/texture.h"
#include "services/dispather.h"
#include "support/host_recording.h"
#include "support/ui_fixture.h"
#include "ui/scene_table.h"
#include "ui/sprite_x.h"

namespace mzo::testing {

// An environment variable that is unset or empty falls through to the directory compiled in, so a
// run can be pointed at another source tree without rebuilding.
inline std::string lobbySourceDir() {
  if (const char* dir = std::getenv("MZO_SOURCE_DIR"); dir && *dir) return dir;
  return MZO_TEST_SOURCE_DIR;
}

// Reads the bytes unchanged. A file that can't be opened gives an empty string, not an error, so a
// wrong source directory shows up later as absent missions.
inline std::string lobbyReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class LobbyTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // These singletons and tables outlive a single test, so they are emptied before anything is
    // registered below.
    Dispather::clear();
    scenes::reset();
    lobby::resetSeams();
    // The mission and reward texts go into the settings first; reload() comes after them so that
    // the line is built from these texts.
    for (int f = 1; f <= 10; ++f)
      store().setString(keys::tasksJson(f), lobbyReadText(lobbySourceDir() + "/assets/" + keys::tasksJson(f)));
    store().setString(keys::rewardsJson, lobbyReadText(lobbySourceDir() + "/assets/rewards.json"));
    TaskManger::getInstance()->reload();

    struct Pic {
      const char* name;
      float w, h;
    };
    // The list type is spelled out because a loop over nested braces can't deduce it. The sizes
    // matter to tests that tap, since tapNode() aims by a node's content size.
    for (Pic p : std::initializer_list<Pic>{{"title_bg.png", 1920, 140},     {"panel_bg.png", 1920, 200},
                                            {"btn_selector_spin.png", 200, 90}, {"fbroader_bg.png", 150, 180},
                                            {"fbroader_defaut.png", 110, 110}, {"cg_type0.png", 90, 90},
                                            {"cg_type2.png", 90, 90},         {"img_dialog_bg.png", 1400, 900},
                                            {"btn_close.png", 90, 90},        {"btn_close_big.png", 110, 110},
                                            {"btn_quit.png", 300, 110},       {"btn_cancel.png", 300, 110},
                                            {"btn_buynow.png", 360, 110},     {"img_db4_1.png", 240, 260},
                                            {"btn_gobuy.png", 300, 100},      {"btn_gospin.png", 300, 100},
                                            {"btn_rate.png", 300, 110},       {"btn_nothanks.png", 300, 110}})
      picture(p.name, p.w, p.h);
    for (int i = 1; i <= 12; ++i) picture("lobby_bg" + std::to_string(i) + ".jpg", 400, 1080);
    for (int i = 1; i <= 10; ++i) picture("charactor" + std::to_string(i) + ".png", 420, 520);
    for (int i = 0; i < 20; ++i) picture("avatars/avata" + std::to_string(i) + ".png", 128, 128);
    // The upper bound is included: 0 to 18 makes 19 pictures here, and 0 to 31 makes 32 on the
    // next line.
    for (int j = 0; j <= 18; ++j) picture("idlespin/idlespin" + std::to_string(j) + ".png", 300, 190);
    for (int j = 0; j <= 31; ++j) picture("cca/current_card_animation" + std::to_string(j) + ".png", 170, 170);
    picture("sheet.png", 2048, 2048);
    auto& frames = engine::SpriteFrameCache::shared();
    float y = 0;
    // Each frame starts one unit further down the sheet, so the rectangles overlap but no two
    // share an origin. Names and sizes are what the tests rely on.
    auto frame = [&](const std::string& name, float w, float h) {
      frames.registerFrame(name, "sheet.png", {0, y, w, h});
      y += 1;
    };
    frame("btn_go.png", 160, 90);
    frame("btn_setting.png", 90, 90);
    frame("btn_buy.png", 90, 90);
    frame("btn_home.png", 110, 85);
    frame("btn_boost.png", 150, 85);
    frame("btn_info.png", 90, 85);
    frame("panel_timer.png", 300, 110);
    frame("btn_facebook.png", 380, 120);
    frame("btn_morecoins.png", 380, 120);
    for (int j = 0; j <= 9; ++j) frame("morecoins_" + std::to_string(j) + ".png", 400, 140);
    // These are the timer's digit faces, named by value: "5.png" is the picture a digit showing 5
    // must have.
    for (int j = 0; j <= 9; ++j) frame(std::to_string(j) + ".png", 50, 72);
    for (int j = 0; j <= 2; ++j) frame("img_selector" + std::to_string(j) + ".png", 110, 110);
    frame("img_dot0.png", 16, 16);

    // The read comes first, because the fixed amounts below must replace whatever it brought in.
    // Tests count from them: 1000 coins plus a prize of 500 is 1500.
    ledger()->_read();
    ledger()->chips = 1000;
    ledger()->gems = 50;
    // Not due: collected just now; no rating yet; no big sale, no promotion.
    Util::collectDailyBonus();
    // Chances are compared with a draw from 0 to 99, so a rate of 0 can't win and neither pop-up
    // nor advertisement disturbs a test that doesn't ask for it.
    store().setInt(keys::bigsalerate, 0);
    store().setInt(keys::missionad, 0);
    engine::Device::clearRecordedMessageBoxes();
    // The lambda holds this fixture, so TearDown() resets the seams while the fixture still
    // exists.
    lobby::seams().exitGame = [this](int status) { exits_.push_back(status); };
    // Simple named scenes take the place of the real ones; a test recognises where the lobby went
    // by the running scene's name. The int argument is ignored.
    scenes::set(scenes::Opener::LoadingGame, [](int) {
      engine::Scene* s = engine::Scene::create();
      s->setName("loading-game");
      return s;
    });
    scenes::set(scenes::Opener::RewardGame, [](int) {
      engine::Scene* s = engine::Scene::create();
      s->setName("reward-game");
      return s;
    });
    // A fixed seed makes the lobby's random draws repeat from run to run. Tests that predict draws
    // seed again themselves.
    srand48(7);
  }
  // The base class goes last, so the clean-up before it can still use what UiTest::SetUp()
  // provided.
  void TearDown() override {
    Dispather::clear();
    scenes::reset();
    lobby::resetSeams();
    TaskManger::getInstance()->reload();
    UiTest::TearDown();
  }

  static DataCenter* ledger() { return DataCenter::sharedCenter(); }
  static TaskManger* line() { return TaskManger::getInstance(); }

  // Makes mission n current: earlier ones finished, as the cloud's reading does.
  static void setCurrent(int n) {
    // Takes the mission from the definitions, not from the player's saved record. A failed ASSERT
    // here leaves only this helper, and the calling test runs on.
    auto it = line()->definitions().find(keys::taskRecord(n));
    ASSERT_NE(it, line()->definitions().end()) << n;
    line()->readLastTask2Local(Task::serilize(it->second));
  }

  // Runs the lobby scene and lets it enter.
  Lobby1* enterLobby() {
    engine::Scene* scene = runScene(Lobby1::scene());
    // The lobby is expected to be the first child of "canvas". The result is null if there is no
    // canvas or that child is of another type, so callers check it before use.
    engine::Node* canvas = scene->getChildByName("canvas");
    return canvas ? dynamic_cast<Lobby1*>(canvas->getChildren().front()) : nullptr;
  }

  static std::vector<std::string> messageTexts() {
    std::vector<std::string> out;
    for (const auto& box : engine::Device::recordedMessageBoxes()) out.push_back(box.message);
    return out;
  }
  int saves() const {
    int n = 0;
    // Adds 1 for each matching call since recording began, whatever table was saved; tests
    // therefore compare the count before and after an action.
    for (const auto& c : backend_->calls()) n += c.name == "pf_save";
    return n;
  }
  // A tap at the centre of a node, wherever it is drawn.
  static bool tapNode(engine::Node* node) {
    // The centre is given in the node's own coordinates, and the conversion then takes in its
    // position, scale and parents.
    engine::Size s = node->getContentSize();
    return tap(node->convertToWorldSpace({s.width / 2, s.height / 2}));
  }
  // A fresh cache entry and file for a social id: its picture "arrives" at once, no network.
  void cachePicture(const std::string& fbid) {
    std::string folder = CCSpriteX::downloadFolder();
    // An output stream doesn't create directories, so the folder must exist before the file is
    // opened.
    std::filesystem::create_directories(folder);
    std::ofstream(folder + fbid, std::ios::binary) << uiMakePng(64, 64);
    // The entry carries the present time of the test clock, which is what makes it fresh. The path
    // is the bare id, matching the file written above.
    store().setString(fbid, "{\"path\":\"" + fbid + "\",\"ts\":\"" + std::to_string(now()) + "\"}");
  }
  // Counts direct children only, and objects of classes derived from T count too.
  template <class T>
  static int countChildren(engine::Node* parent) {
    int n = 0;
    for (engine::Node* child : parent->getChildren()) n += dynamic_cast<T*>(child) != nullptr;
    return n;
  }

  // Members are built before SetUp() and destroyed after TearDown(), so recording covers both.
  ScopedRecordingHost host_;
  ScopedRecordingBackend backend_;
  std::vector<int> exits_;
};

}  // namespace mzo::testing
