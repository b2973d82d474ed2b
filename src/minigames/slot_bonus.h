#pragma once
// SBGame: the three-digit slot on the lobby's bottom panel. A spin whirls the digits for 3 s,
// stops them, and 2 s later reports the prize through prizeCallback. It credits nothing.
#include <array>
#include <cstdint>
#include <functional>

#include "minigames/steering.h"
#include "platform/node.h"

namespace engine {
class ParticleSystem;
class Sprite;
}  // namespace engine

class SBGame : public engine::Node {
 public:
  static constexpr const char* kRandColsKey = "SBGame::randCols";

  static SBGame* create();
  bool init() override;
  const char* getKind() const override { return "SBGame"; }

  // One spin; a call while a spin runs is ignored (the prize is reported once).
  void spin();
  void startRandCols();
  void randCols(float dt);
  void stopRandCols(int x, int y, int z);
  void onSpinOver(int x, int y, int z);

  bool isSpinning() const { return spinning_; }
  // The digits shown now.
  std::array<int, 3> shownDigits() const { return shown_; }
  // The digits of the current (or last) spin, chosen at its start.
  minigames::SlotDigits lastDigits() const { return digits_; }
  int reportedPrizes() const { return reported_; }

  std::function<void(int64_t coins, int gems)> prizeCallback;
  engine::Sprite* light = nullptr;
  engine::Sprite* slotBackground = nullptr;
  std::array<engine::Sprite*, 3> digitSprites{};
  engine::ParticleSystem* coinParticles = nullptr;

 private:
  void showDigit(size_t which, int digit);
  void turnLight(float secondsPerTurn);

  bool spinning_ = false;
  std::array<int, 3> shown_{1, 2, 3};
  minigames::SlotDigits digits_;
  int reported_ = 0;
};
