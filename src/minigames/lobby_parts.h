#pragma once
// What the lobby shows of the mini-games, in the shapes of its seams (app/ assigns them:
// `lobby::seams().createSlotBonus = minigames::createSlotBonus;` and so on).
#include <cstdint>
#include <functional>
#include <optional>

#include "minigames/steering.h"

namespace engine {
class Node;
}

namespace minigames {

// A new SBGame whose prize goes to onPrize (which credits it); null onPrize: nothing reported.
engine::Node* createSlotBonus(std::function<void(int64_t coins, int64_t gems)> onPrize);
// SBGame::spin on a node createSlotBonus made, and the prize of that spin (its digits are drawn
// as it starts; the node reports the same prize when the spin is over). None when no spin
// started: a spin already runs, or the node is not a slot (one log line).
std::optional<SlotPrize> spinSlotBonus(engine::Node* game);
// A new LChestBox; the lobby makes it pressable (setChestBoxMenuCallback or its own listener).
engine::Node* createChestBox();

}  // namespace minigames
