/*
 * Declares nodes that only show and animate; their owner decides about payment and prizes. A chest
 * is used in the order setCallback, show, open, dismiss, and a card needs prepare before it has
 * anything to show.
 */
#pragma once
// The chest game's nodes: the chest (CCChestbox), the prize card (CCReward), and the lobby's
// animated reward-mission chest (LChestBox).
#include <cstdint>
#include <functional>

#include "platform/node.h"

namespace engine {
class ParticleSystem;
class Sprite;
}  // namespace engine
class CCBMFontEx;

class CCChestbox : public engine::Node {
 public:
  using Callback = std::function<void(engine::Node*)>;

  static CCChestbox* create();
  bool init() override;
  const char* getKind() const override { return "CCChestbox"; }

  void setCallback(Callback tap, Callback opened);
  void show();
  void open();
  void dismiss(float delay);

  bool isOpened() const { return opened_; }

  engine::Sprite* chestPicture = nullptr;
  Callback openedCallback;

 private:
  // Set by the first open and not cleared again: each round of the chest game uses a new node.
  bool opened_ = false;
};

class CCReward : public engine::Node {
 public:
  static CCReward* create();
  bool init() override;
  const char* getKind() const override { return "CCReward"; }

  void prepare(int type, int64_t amount);
  void setOpacity(uint8_t opacity) override;

  int prizeType = 0;
  int64_t prizeAmount = 0;
  // Null until prepare, and afterwards too if the font label could not be created, so its uses are
  // guarded.
  CCBMFontEx* amountLabel = nullptr;
  engine::Sprite* prizeIcon = nullptr;
};

class LChestBox : public engine::Node {
 public:
  static LChestBox* create();
  bool init() override;
  const char* getKind() const override { return "LChestBox"; }

  void setChestBoxMenuCallback(std::function<void(engine::Node*)> callback);

  engine::Sprite* boxPicture = nullptr;
  engine::ParticleSystem* coinParticles = nullptr;
};
