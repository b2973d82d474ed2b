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
  // The prize of the paid chest: chosen, credited and stored. Returns the type.
  int choosePrize(int64_t& amount);
  // Counts a pending star: the counter, a milestone's prize, "STAR_COUNTER" flushed.
  bool countStar(int64_t& coins, int64_t& gems);
  // Whatever the paid chest holds is credited and stored before the scene goes.
  void settle();

  Phase phase_ = Phase::Closed;
};
