#pragma once
// The wheel game: eight numbered segments and two parity buttons. Each press turns the wheel;
// the landed value adds to the sum; a press that misses its parity ends the game and pays
// sum × multiplier in coins. RGame (the reward mission's prize) and BonusGame (pushed over a
// machine) differ in steering, multiplier and exit.
#include <array>
#include <cstdint>

#include "minigames/steering.h"
#include "missions/task.h"
#include "platform/scene.h"

namespace engine {
class Sprite;
}
class CCBMFontEx;

class WheelGame : public engine::Layer {
 public:
  bool init() override;
  void onExit() override;

  void rotate(engine::Node* pressed);

  bool isSpinning() const { return spinning_; }
  bool isOver() const { return over_; }
  float wheelRotation() const;
  int lastSegment() const { return lastSegment_; }

  engine::Sprite* wheel = nullptr;
  engine::Sprite* leftButton = nullptr;
  engine::Sprite* rightButton = nullptr;
  CCBMFontEx* sumLabel = nullptr;
  CCBMFontEx* winLabel = nullptr;
  int64_t sum = 0;
  int64_t multiplier = 0;
  int64_t win = 0;
  int spinCount = 0;
  std::array<int, 8> segmentValues = minigames::kSegmentValues;

 protected:
  virtual const char* eventName() const = 0;
  virtual const char* backgroundPicture() const = 0;
  virtual void prepareMultiplier() = 0;
  virtual int chooseSegment(int button) = 0;
  // Credits win (> 0) and stores it.
  virtual void credit();
  // The game is over (win 0) or its dialog's time is up.
  virtual void finish() = 0;
  // Leaving: the advertisement chance, then what the game adds, then the backend save.
  virtual void onLeave() {}
  // The last turn has decided the game's win: a game whose win must survive a kill before its
  // credit saves it now.
  virtual void holdDecidedWin() {}

 private:
  void settle(int segment, int button);
  void end();

  bool spinning_ = false;
  bool over_ = false;
  bool left_ = false;
  int lastSegment_ = -1;
};

class RGame final : public WheelGame {
 public:
  static RGame* create();
  static engine::Scene* scene();
  const char* getKind() const override { return "RGame"; }
  // The mission counted at the end; false when "taskid" named no open reward mission.
  bool hasMission() const { return hasMission_; }

 protected:
  const char* eventName() const override { return "rewardgame"; }
  const char* backgroundPicture() const override { return "img_reward_game_bg.png"; }
  void prepareMultiplier() override;
  int chooseSegment(int button) override;
  void credit() override;
  void finish() override;

 private:
  // Counts the mission in the same flush as whatever is in memory (the credit).
  void countMission();
  Task task_;
  bool hasMission_ = false;
  bool counted_ = false;
};

class BonusGame final : public WheelGame {
 public:
  static BonusGame* create();
  static engine::Scene* scene();
  const char* getKind() const override { return "BonusGame"; }

 protected:
  const char* eventName() const override { return "bonusgame"; }
  const char* backgroundPicture() const override { return "img_bonus_game_bg.png"; }
  void prepareMultiplier() override;
  int chooseSegment(int button) override;
  void finish() override;
  void onLeave() override;
  void holdDecidedWin() override;
};
