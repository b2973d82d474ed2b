#pragma once
// The mini-games' automation: scene table entries (Opener::ChestGame, RewardGame, BonusGame),
// the desktop scenes "chest_game", "reward_game", "bonus_game", "slot_bonus", and the commands
//   {"cmd":"seed","value":N}   srand48(N)
//   {"cmd":"minigame"}         the running mini-game's state (see README.md)
//   {"cmd":"minigame","finish":true}  plays the running wheel game to its end (left button)
//                                     and waits until it has left; {"finished":false} without one
//                                     ("within":S first waits up to S seconds for one to open)
namespace minigames {
void registerAutomation();
}
