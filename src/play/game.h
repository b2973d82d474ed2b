#pragma once
// The play scene shared by the ten machines: it prices a spin, debits the ledger, asks the
// machine view to spin, credits the win, feeds the mission, and turns the end of each spin into
// the spin-over events that drive auto spin, free spins, the celebrations and the bonus game.
#include <cstdint>
#include <string>
#include <vector>

#include "missions/task.h"
#include "platform/geometry.h"
#include "platform/scene.h"
#include "slot/evaluation.h"

namespace engine {
class Event;
class Label;
class Sprite;
}  // namespace engine
namespace zanvik {
class CCSlotMachine;
}
class CCBMFontEx;
class CCSOH;
class CCSpin;
class DataCenter;
class MissiongStatus;
class SOHEvent;
class TaskManger;

class Game : public ::engine::Layer {
 public:
  static constexpr int kIdleSpinTag = 101;
  static constexpr int kFreeSpinBlockerTag = 100;
  static constexpr int kDialogZ = 11;

  bool init() override;
  const char* getKind() const override { return "Game"; }
  void onEnter() override;
  void onExit() override;

  // ---- virtual operations, in slot order ----
  virtual std::string bg() = 0;
  virtual void prepare() = 0;
  virtual int gameID() = 0;
  virtual int styleType() { return 1; }
  virtual void paylines();
  virtual void menuSpinNor(::engine::Ref* sender);
  virtual void menuSpinAuto(::engine::Ref* sender);
  virtual void menuSpinNorLong(::engine::Ref* sender);
  virtual void onLongTouchBegins(::engine::Ref* sender);
  virtual void menuSpinStop(::engine::Ref* sender);
  virtual void menuDecBet(::engine::Ref* sender);
  virtual void menuIncBet(::engine::Ref* sender);
  virtual void menuHome(::engine::Ref* sender);
  virtual void onSpinOver(const zanvik::wwResultConf& r);
  virtual void onRoundOver(int step, const zanvik::result& r);
  virtual void onTaskOver();
  virtual void updataData();
  virtual void onMatchScatters(const std::vector<void*>& symbols);
  virtual void onMatchBonus(const std::vector<void*>& symbols);
  virtual void onMatchCollections(const std::vector<void*>& symbols);
  virtual void showBonusEffect(const std::vector<void*>& symbols);
  virtual void showScattersEffect(const std::vector<void*>& symbols);
  virtual void showBonusGame();
  virtual void onSymbol(void* symbol);
  virtual void checkAndSpin(int type, float unused);
  virtual bool beforeSpin(zanvik::wwSpinConf& conf);
  virtual void afterSpin(zanvik::wwSpinConf conf);
  virtual void _playSpinEffect();
  virtual void _checkSpinEffect();
  virtual std::string musicStringOfSpin() { return "spin"; }
  virtual float musicDurationOfSpin() { return 15.0f; }

  void onSOH(SOHEvent* event);
  void setBooster(int n);
  void _processTask(const zanvik::wwResultConf& r);
  void _showMissionDialog();
  void _checkNorSpinButtonSelected(float dt);
  void onKeyReleased(int keyCode, ::engine::Event* event);

  // ---- what the rest of the program and the tests read ----
  int64_t betPerLine() const;
  int64_t totalBet() const;
  int lineCount() const { return static_cast<int>(engine.parser.paylines.size()); }
  int maxBetIndex() const;
  int64_t multiplier() const { return booster > 0 ? booster : 1; }
  // The next paid spin's engine_conf.forced (the engine's test hook), used once.
  void setForcedOnce(std::vector<std::string> forced) { forcedOnce_ = std::move(forced); }
  bool isLeaving() const { return leaving_; }
  CCSpin* getSpinButton() const { return spin_; }
  CCBMFontEx* getWinLabel() const { return winLabel_; }
  CCBMFontEx* getTotalBetLabel() const { return totalBetLabel_; }
  ::engine::Label* getBoosterLabel() const { return boosterLabel_; }
  MissiongStatus* getMissionPanel() const { return missionPanel_; }
  ::engine::Node* getTitle() const { return title_; }
  ::engine::Node* getMachineLayer() const { return machineLayer_; }
  ::engine::Node* getBetDownButton() const { return betDown_; }
  ::engine::Node* getBetUpButton() const { return betUp_; }
  ::engine::Node* getIdleSpin() const { return idleSpin_; }
  const zanvik::wwResultConf& getLastResult() const { return lastResult_; }
  bool hasLastResult() const { return hasLastResult_; }
  int64_t getSpinTotalBet() const { return spinTotalBet_; }
  CCSOH* getSOH() const { return soh_; }
  // Every spin-over event delivered, with its frame (the automation's "state").
  struct FiredEvent {
    int code;
    uint64_t frame;
  };
  const std::vector<FiredEvent>& getFiredEvents() const { return fired_; }

  DataCenter* ledger = nullptr;
  TaskManger* missions = nullptr;
  Task task;
  zanvik::engine engine;
  zanvik::CCSlotMachine* machine = nullptr;
  int betIndex = 0;
  int booster = 0;
  int64_t spinWin = 0;
  bool bonusPending = false;
  bool stopAutoRequested = false;
  int freeSpinsLeft = 0;
  int64_t freeSpinWin = 0;
  std::vector<std::string> bonusPictures;
  std::vector<::engine::Vec2> bonusPositions;

 protected:
  // The machine's configuration step (called by prepare()).
  void _prepareSM();
  // The frame around _prepareSM(): lit or plain design, by machine.
  void buildFrame();
  // Per-code symbol effects and circles of the machines that have their own.
  virtual void bindSymbolEffects(zanvik::wwMachineConf& conf);
  // The mission's collection code when it asks for one (type 4 with a count left), else 0.
  int collectionCode();
  ::engine::Vec2 toScene(void* symbolView) const;
  void openStore(int page);
  void openBoostDialog();
  void creditUnfinishedSpin();
  // The payout the engine decided for the spin in flight (every cascade step on a drop-down machine).
  int64_t decidedPayout() const;

  ::engine::Node* topLayer_ = nullptr;
  ::engine::Node* machineLayer_ = nullptr;
  ::engine::Node* bottomLayer_ = nullptr;
  ::engine::Node* title_ = nullptr;
  MissiongStatus* missionPanel_ = nullptr;
  ::engine::Node* betDown_ = nullptr;
  ::engine::Node* betUp_ = nullptr;
  CCSpin* spin_ = nullptr;
  CCBMFontEx* totalBetLabel_ = nullptr;
  CCBMFontEx* winLabel_ = nullptr;
  ::engine::Label* boosterLabel_ = nullptr;
  ::engine::Node* idleSpin_ = nullptr;
  CCSOH* soh_ = nullptr;
  bool tasksOver_ = false;
  bool leaving_ = false;
  // The spin in flight: its total bet and multiplier, as priced.
  int64_t spinTotalBet_ = 0;
  int64_t spinMultiplier_ = 1;
  int64_t bonusTotalBet_ = 0;
  // The bet per line of the spin that started the free-spin series under way (0: none); every
  // spin of the series plays at it, and the bet buttons change nothing until the series ends.
  int64_t seriesBet_ = 0;
  // From the bonus dialog until the bonus game has come back: a mission overlay due meanwhile
  // waits (its tap leaves for the lobby and would drop the bonus game).
  bool bonusUnderway_ = false;
  bool bonusPushed_ = false;
  bool taskOverWaiting_ = false;
  void showTaskOver();
  void bonusOver();
  std::vector<std::string> forcedOnce_;
  std::vector<FiredEvent> fired_;
  zanvik::wwResultConf lastResult_;
  bool hasLastResult_ = false;
};

// The machine scene of id 1 … 10 (null otherwise): a scene with the transparent canvas layer
// and the machine in it.
::engine::Scene* createGameScene(int gameId);
// The machine inside a scene made by createGameScene (null when there is none).
Game* findGame(::engine::Node* scene);
