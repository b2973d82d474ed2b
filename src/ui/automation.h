#pragma once
// The toolkit's automation command:
//   {"cmd":"open","scene":S,"id":N}   opens a scene through the scene table, S one of
//     "loading-lobby", "loading-game", "lobby", "game" (N the machine id), "chest-game",
//     "reward-game", "bonus-game" (pushed over the running scene; the others replace it).
//   An empty entry answers {"ok":false} and shows "No avaliable game", as the game does.
namespace ui {

void registerAutomation();

}  // namespace ui
