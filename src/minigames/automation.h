#pragma once
// The mini-games' automation: scene table entries (Opener::ChestGame, RewardGame, BonusGame),
// the desktop scenes "chest_game", "reward_game", "bonus_game", "slot_bonus", and the commands
//   {"cmd":"seed","value":N}   srand48(N)
//   {"cmd":"minigame"}         the running mini-game's state (see README.md)
namespace minigames {
void registerAutomation();
}
