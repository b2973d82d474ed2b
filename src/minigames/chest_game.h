#pragma once
// CGame: the chest game. A chest drops in; a tap costs 2 gems and opens it; coins, gems or a
// star come out; stars fill a bar of 20 with milestone prizes. Left through the title bar's
// go button or the back key, towards the lobby's loading scene.
#include <cstdint>

#include "platform/scene.h"

namespace engine {
class Event;
class ProgressTimer;
}  // namespace engine
class CCBMFontEx;
class CCChestbox;
class CCReward;
class ChestTitle;

class CGame : public engine::Layer {
 public:
  static constexpr int kChestTag = 10;
  static constexpr int kStarCount = 20;

  // Where the current chest stands (for the automation shell and tests).
  enum class Phase { Closed, Paid, Shown, StarPending, Settled };

  static CGame* create();
  // A scene holding the transparent canvas layer that holds a new CGame.
  static engine::Scene* scene();
  bool init() override;
  void onExit() override;
  const char* getKind() const override { return "CGame"; }

  void updateData(bool animate);
  void dropChestbox();
  void menuChestbox(engine::Node* pressed);
  int getType();
  void onBoxOpened(engine::Node* chest);
  void onGetStar(CCReward* card);
  void checkStarNumb();

  Phase phase() const { return phase_; }
  CCChestbox* currentChest() const;

  ChestTitle* title = nullptr;
  int starCounter = 0;
  engine::ProgressTimer* starBar = nullptr;
  CCBMFontEx* starLabel = nullptr;
  engine::Layer* chestLayer = nullptr;

 private:
  void onKeyReleased(int keyCode, engine::Event* event);
  void openStore(int page);
  void leave(bool fromBackKey);
  // At the tap: the prize drawn (and a star's milestone), saved with the 2 gems in one flush as
  // a pending credit, so that a kill before it is shown leaves it to the next load.
  void decidePrize();
  // The paid chest's prize credited as it is shown (the pending credit cleared). Returns the type.
  int choosePrize(int64_t& amount);
  // Counts a pending star as it is shown: the counter and a milestone's prize.
  bool countStar(int64_t& coins, int64_t& gems);
  // Whatever the paid chest holds is credited and stored before the scene goes.
  void settle();

  Phase phase_ = Phase::Closed;
  struct Decided {
    int type = 0;
    int64_t amount = 0;
    int stars = 0;  // the counter after a star
    int64_t starCoins = 0, starGems = 0;
  } decided_;
};
