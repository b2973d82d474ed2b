#include "lobby/seams.h"

#include <cstdio>
#include <cstdlib>

#include "platform/director.h"
#include "platform/log.h"
#include "platform/node.h"
#include "platform/storage/settings_store.h"
#include "ui/util.h"

namespace lobby {
namespace {

engine::Node* standIn(const char* name, float w, float h) {
  engine::Node* node = engine::Node::create();
  node->setName(name);
  node->setContentSize({w, h});
  node->setAnchorPoint({0.5f, 0.5f});
  engine::log("lobby: %s is not part of this build; an empty node stands in", name);
  return node;
}

}  // namespace

Seams& seams() {
  static Seams s;
  return s;
}

void resetSeams() { seams() = Seams{}; }

engine::Node* createSlotBonus(PrizeCallback onPrize) {
  if (seams().createSlotBonus) return seams().createSlotBonus(std::move(onPrize));
  return standIn("SBGame", 300, 110);
}

std::optional<SlotBonusPrize> spinSlotBonus(engine::Node* game) {
  if (seams().spinSlotBonus) return seams().spinSlotBonus(game);
  engine::log("lobby: no slot-bonus game to spin in this build");
  return std::nullopt;
}

engine::Node* createChestBox(std::function<void()> onPress) {
  if (seams().createChestBox) return seams().createChestBox(std::move(onPress));
  engine::Node* box = standIn("LChestBox", 120, 120);
  Util::cretaeMenuCustom(box, [onPress](engine::Node*) {
    if (onPress) onPress();
  }, 1.0f, nullptr, true, true);
  return box;
}

engine::Node* createSocialPanel(std::function<void()> onClose) {
  if (seams().createSocialPanel) return seams().createSocialPanel(std::move(onClose));
  return standIn("FacebookPanel", 640, 420);
}

engine::Node* createMoreCoinsPanel(std::function<void()> onClose) {
  if (seams().createMoreCoinsPanel) return seams().createMoreCoinsPanel(std::move(onClose));
  return standIn("MoinCoinPanel", 640, 420);
}

void showPanel(engine::Node* panel) {
  if (seams().showPanel) seams().showPanel(panel);
}

void exitGame(int status) {
  if (seams().exitGame) {
    seams().exitGame(status);
    return;
  }
  // std::_Exit skips atexit handlers, static destructors and stream flushing, so settings and both
  // output streams are flushed by hand first.
  engine::SettingsStore::flushAll();
  engine::Director::getInstance()->end();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace lobby
