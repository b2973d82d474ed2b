#pragma once
// What the lobby shows of the mini-games, in the shapes of its seams (app/ assigns them:
// `lobby::seams().createSlotBonus = minigames::createSlotBonus;` and so on).
#include <cstdint>
#include <functional>

namespace engine {
class Node;
}

namespace minigames {

// A new SBGame whose prize goes to onPrize (which credits it); null onPrize: nothing reported.
engine::Node* createSlotBonus(std::function<void(int64_t coins, int64_t gems)> onPrize);
// SBGame::spin on a node createSlotBonus made; anything else is ignored (one log line).
void spinSlotBonus(engine::Node* game);
// A new LChestBox; the lobby makes it pressable (setChestBoxMenuCallback or its own listener).
engine::Node* createChestBox();

}  // namespace minigames
