#pragma once
// What the lobby shows but does not own, on floors it may not include: the slot-bonus game, the
// chest box of the map, the social and more-coins panels, and the end of the process. Each is a
// function filled at start-up by the folder that owns it; until then a plain stand-in node logs
// one line. Other scenes (machines, the reward game) come through the scene table.
#include <cstdint>
#include <functional>
#include <optional>

namespace engine {
class Node;
}

namespace lobby {

using PrizeCallback = std::function<void(int64_t coins, int64_t gems)>;

struct SlotBonusPrize {
  int64_t coins = 0;
  int64_t gems = 0;
};

struct Seams {
  // SBGame with the callback it calls with its prize; the lobby places, hides and shows it.
  std::function<engine::Node*(PrizeCallback onPrize)> createSlotBonus;
  // SBGame::spin on the node createSlotBonus made: the prize of the spin it started (the digits
  // are drawn at the press; the game reports the same prize through onPrize 5 s later), or none
  // when no spin started.
  std::function<std::optional<SlotBonusPrize>(engine::Node* game)> spinSlotBonus;
  // LChestBox, pressable (LChestBox::setChestBoxMenuCallback) calling onPress: the box above an
  // unreached reward mission. The lobby places it by its content size, anchored at its centre.
  std::function<engine::Node*(std::function<void()> onPress)> createChestBox;
  // FacebookPanel / MoinCoinPanel with their close callback; the lobby adds the panel.
  std::function<engine::Node*(std::function<void()> onClose)> createSocialPanel;
  std::function<engine::Node*(std::function<void()> onClose)> createMoreCoinsPanel;
  // Shows a panel once it is in the lobby (empty: it shows itself).
  std::function<void(engine::Node* panel)> showPanel;
  // Ends the director and the process with the status (tests record it instead).
  std::function<void(int status)> exitGame;
};

// The process-wide seams: filled entries win, empty ones fall back to the stand-ins.
Seams& seams();
void resetSeams();

engine::Node* createSlotBonus(PrizeCallback onPrize);
std::optional<SlotBonusPrize> spinSlotBonus(engine::Node* game);
engine::Node* createChestBox(std::function<void()> onPress);
engine::Node* createSocialPanel(std::function<void()> onClose);
engine::Node* createMoreCoinsPanel(std::function<void()> onClose);
void showPanel(engine::Node* panel);
void exitGame(int status);

}  // namespace lobby
