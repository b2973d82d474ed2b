#pragma once
// The lobby: the title bar, the bottom panel with the slot-bonus timer, the pop-ups greeting the
// player (Lobby), and the scrolling map of missions and machines (Lobby1).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

#include "platform/geometry.h"
#include "platform/scene.h"

class CCFiniteTimer;
class CCLayerPara;
class Title;

namespace engine {
class Event;
class Ref;
class Sprite;
}  // namespace engine

class Lobby : public engine::Layer {
 public:
  static constexpr int kTagSocial = 100;
  static constexpr int kTagMoreCoins = 101;
  static constexpr int kTagQuit = 1000;
  static constexpr int kZDialog = 11;
  static constexpr int kFlightSprites = 30;

  static int game2task(int machine);
  static int task2game(int mission);
  static int64_t game2gems(int machine);

  bool init() override;
  const char* getKind() const override { return "Lobby"; }

  virtual int getID() = 0;
  virtual void menuGame(engine::Ref* ref);
  virtual void onGame(int mission);

  void onGoSpin(int machine);
  void onGoBuy(int machine);
  void onKeyReleased(int keyCode, engine::Event* event);
  // The coin (and gem) flight of a slot-bonus prize; duration gets the last sprite's sequence length.
  void _sbFly(int64_t coins, int64_t gems, float& duration);

  // The parts behind the buttons and the timer (also reached by tests and the automation shell).
  void menuGo();
  void menuSocial();
  void menuMoreCoins();
  void menuSlotBonus();
  // The prize of a spin, paid when its digits are drawn (the press): the new period and both
  // parts of the prize in one flush.
  void creditSlotBonus(int64_t coins, int64_t gems);
  // The game's report 5 s after the press: what the player sees of the prize (the timer back,
  // the flight, the counters); the prize itself was paid at the press.
  void onSlotBonusPrize(int64_t coins, int64_t gems);
  void onTimerTick(int64_t secondsLeft);
  void onTimerEnd();
  void openStore(int page);

  Title* getTitle() const { return title_; }
  engine::Layer* getPanel() const { return panel_; }
  engine::Node* getSlotBonus() const { return slotBonus_; }
  engine::Node* getSlotBonusArea() const { return slotBonusArea_; }
  bool isSlotBonusAreaEnabled() const { return slotBonusAreaEnabled_; }
  engine::Sprite* getTimerPicture() const { return timerPicture_; }
  const std::array<engine::Sprite*, 4>& getDigits() const { return digits_; }
  const std::array<int, 4>& getDigitValues() const { return digitValues_; }
  CCFiniteTimer* getTimer() const { return timer_; }
  // The pop-up conditions taken at entry: daily bonus, rating, big sale, promotion.
  const std::array<bool, 4>& getPopupPlan() const { return popups_; }
  bool didPrepareMissionAd() const { return missionAd_; }

 protected:
  // Step 8 of the building: the map (Lobby1).
  virtual void buildMap() {}
  engine::Node* addDialog(engine::Node* dialog, int tag = -1);

 private:
  void buildPanel();
  void checkMissionAd();
  void takePopupPlan();
  void openPopup(int index);
  void setDigit(int index, int value, bool flip);
  void enableSlotBonusArea(bool on);

  Title* title_ = nullptr;
  engine::Layer* panel_ = nullptr;
  engine::Node* slotBonus_ = nullptr;
  engine::Node* slotBonusArea_ = nullptr;
  bool slotBonusAreaEnabled_ = false;
  engine::Sprite* timerPicture_ = nullptr;
  std::array<engine::Sprite*, 4> digits_{};
  std::array<int, 4> digitValues_{0, 0, 0, 0};
  CCFiniteTimer* timer_ = nullptr;
  std::array<bool, 4> popups_{};
  bool missionAd_ = false;
};

class Lobby1 : public Lobby {
 public:
  static constexpr float kScrollPaddingX = 60.0f;
  static constexpr int kMapZ = -2;
  static constexpr int kDotsPerSegment = 10;

  static Lobby1* create();
  static engine::Scene* scene();
  const char* getKind() const override { return "Lobby1"; }

  int getID() override { return 1; }
  void menuGame(engine::Ref* ref) override;
  void onGame(int mission) override;
  virtual void addBgs(engine::Layer* layer, float factor);
  virtual void addSels(engine::Layer* layer);
  virtual void addBetweens(engine::Layer* layer);
  virtual void menuTask(engine::Ref* ref);

  // The road dots between two nodes: a cubic Bézier sampled n times, the end excluded.
  static std::vector<engine::Vec2> calc(engine::Vec2 a, engine::Vec2 b, int n);
  // Road node k (0 … 62) and character m_i (1 … 10) as table points (x, H − y).
  static engine::Vec2 nodePoint(int k);
  static engine::Vec2 characterPoint(int machine);
  // The kept other players from "fb_roaders": first of each "userid", bad entries skipped.
  static std::vector<Json::Value> parseRoaders(const std::string& text);

  CCLayerPara* getMap() const { return map_; }
  float getMapOffset() const;
  // The offset the map was built at ("plpx"), before the current node was scrolled into view.
  float getEntryOffset() const { return entryOffset_; }
  // Where road node k stands in the lobby's canvas (x), after the map's scroll.
  float nodeCanvasX(int k) const;
  void setMapOffset(float x);
  float minMapOffset() const;
  engine::Sprite* getNode(int k) const { return k >= 0 && k < static_cast<int>(nodes_.size()) ? nodes_[k] : nullptr; }
  engine::Sprite* getCharacter(int machine) const;
  engine::Node* getSpinButton(int machine) const;
  engine::Node* getIdleSpin(int machine) const;
  engine::Sprite* getCurrentCard() const { return currentCard_; }
  engine::Node* getPortrait(int k) const;
  // Per kept player (node k): whether the 3/4 draw was taken and came out true.
  const std::vector<int>& getPortraitDraws() const { return portraitDraws_; }
  const std::vector<Json::Value>& getRoaders() const { return roaders_; }
  int getDotCount() const { return dotCount_; }
  int getTileCount() const { return tileCount_; }
  void showPortrait(engine::Node* portrait);
  void describe(Json::Value& out) const override;

 protected:
  void buildMap() override;

 private:
  void scrollNodeIntoView(engine::Node* node);
  void addPortrait(engine::Layer* layer, int k, engine::Vec2 at, const std::string& fbid);

  CCLayerPara* map_ = nullptr;
  std::vector<engine::Sprite*> nodes_;
  std::array<engine::Sprite*, 10> characters_{};
  std::array<engine::Node*, 10> spinButtons_{};
  std::array<engine::Node*, 10> idleSpins_{};
  std::vector<engine::Node*> portraits_;
  std::vector<int> portraitDraws_;
  std::vector<Json::Value> roaders_;
  engine::Sprite* currentCard_ = nullptr;
  float entryOffset_ = 0;
  int dotCount_ = 0;
  int tileCount_ = 0;
  bool leaving_ = false;
};

// The cubic Bézier of the road: coefficients from the four control points, then points at t.
namespace bezier {
struct Curve {
  engine::Vec2 p0, q1, q2, q3;
};
Curve setup(engine::Vec2 p0, engine::Vec2 p1, engine::Vec2 p2, engine::Vec2 p3);
engine::Vec2 calc(const Curve& curve, float t);
}  // namespace bezier
