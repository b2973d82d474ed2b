#pragma once
// A machine scene on the manual clock: a fresh settings store, the ledger's balances, a line of
// missions written into the settings, pictures for the panel and the spin button, and stand-ins
// for the scenes the machine opens.
#include <cstdlib>
#include <string>

#include "config/setting_keys.h"
#include "data/data_center.h"
#include "data/user_default_sql.h"
#include "missions/task_manger.h"
#include "platform/actions.h"
#include "platform/director.h"
#include "play/game.h"
#include "play/machines.h"
#include "play/seams.h"
#include "play/soh.h"
#include "play/spin_button.h"
#include "reels/slot_machine.h"
#include "support/ui_fixture.h"
#include "ui/scene_table.h"

namespace mzo::testing {

class GameTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    for (const char* p : {"spin_normal.png", "spin_auto.png", "spin_free.png"}) picture(p, 300, 190);
    for (const char* p : {"btn_subbet.png", "btn_addbet.png"}) picture(p, 110, 110);
    for (const char* p : {"mission_bg.png", "mission_bar.png", "mission_title.png", "game_panel_bg.png"}) picture(p, 300, 100);
    scenes::reset();
    scenes::set(scenes::Opener::LoadingLobby, [this](int) {
      ++lobbyOpened_;
      auto* s = engine::Scene::create();
      s->setName("lobby");
      return s;
    });
    // The bonus game comes straight back to the machine.
    scenes::set(scenes::Opener::BonusGame, [this](int) {
      ++bonusOpened_;
      engine::Scene* bonus = engine::Scene::create();
      bonus->runAction(engine::CallFunc::create([] { engine::Director::getInstance()->popScene(); }));
      return bonus;
    });
    play::resetSeams();
    ledger()->chips = 1'000'000;
    ledger()->gems = 100;
    ledger()->xp = 0;
    missions("[]");
    srand48(1234);
  }
  void TearDown() override {
    scenes::reset();
    play::resetSeams();
    UiTest::TearDown();
    TaskManger::getInstance()->reload();
  }
  static DataCenter* ledger() { return DataCenter::sharedCenter(); }
  // The line of missions (tasks1.json) and the current one ("last_task", empty for t0).
  void missions(const std::string& tasks, const std::string& lastTask = "") {
    UserDefaultSQL* s = UserDefaultSQL::getInstance();
    s->setStringForKey("tasks1.json", tasks);
    for (int i = 2; i <= 10; ++i) s->setStringForKey(keys::tasksJson(i), "[]");
    s->setStringForKey("last_task", lastTask);
    for (int i = 0; i < 80; ++i) s->setStringForKey(keys::taskRecord(i), "");
    TaskManger::getInstance()->reload();
  }
  // Opens machine id (its scene running) with "taskid".
  Game* open(int id, int taskid = 0) {
    UserDefaultSQL::getInstance()->setIntegerForKey("taskid", taskid);
    engine::Scene* scene = createGameScene(id);
    EXPECT_NE(scene, nullptr);
    runScene(scene);
    game_ = findGame(scene);
    return game_;
  }
  template <class T>
  T* openAs(int taskid = 0) {
    UserDefaultSQL::getInstance()->setIntegerForKey("taskid", taskid);
    T* g = engine::createAutoreleased<T>();
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(g);
    runScene(scene);
    game_ = g;
    return g;
  }
  // Frames until the spin button is idle and no spin-over event is pending.
  int waitIdle(double limit = 120) {
    for (int f = 1; f <= limit * 60; ++f) {
      frame();
      if (game_->getSpinButton()->getAppliedStatus() == 1 && game_->getSpinButton()->getStatus() == 1 &&
          !game_->machine->spinning && game_->getSOH()->getPending() == 0 && !game_->getChildByName("opening")) {
        return f;
      }
    }
    return -1;
  }
  // The codes of the events delivered since index `from`.
  std::vector<int> eventsSince(size_t from) const {
    std::vector<int> out;
    for (size_t i = from; i < game_->getFiredEvents().size(); ++i) out.push_back(game_->getFiredEvents()[i].code);
    return out;
  }
  bool hasOverlay(const std::string& kind) const {
    for (engine::Node* c : game_->getChildren()) {
      if (kind == c->getKind()) return true;
    }
    return false;
  }
  Game* game_ = nullptr;
  int lobbyOpened_ = 0;
  int bonusOpened_ = 0;
};

}  // namespace mzo::testing
