#include "minigames/lobby_parts.h"

#include <utility>

#include "minigames/chest_box.h"
#include "minigames/slot_bonus.h"
#include "platform/log.h"

namespace minigames {

engine::Node* createSlotBonus(std::function<void(int64_t coins, int64_t gems)> onPrize) {
  SBGame* game = SBGame::create();
  // Widens the slot's int gems to the int64_t that onPrize takes.
  if (game && onPrize) game->prizeCallback = [onPrize = std::move(onPrize)](int64_t coins, int gems) { onPrize(coins, gems); };
  return game;
}

std::optional<SlotPrize> spinSlotBonus(engine::Node* game) {
  auto* slot = dynamic_cast<SBGame*>(game);
  if (!slot) {
    engine::log("slot bonus: asked to spin a node that is not one");
    return std::nullopt;
  }
  if (slot->isSpinning()) return std::nullopt;
  slot->spin();
  return slotPrize(slot->lastDigits());
}

engine::Node* createChestBox() { return LChestBox::create(); }

}  // namespace minigames
