#pragma once
// The scene table: how one scene opens another without including it. Scenes live on the
// top floors (play, lobby, mini-games, loading screens) and would otherwise include each
// other in a cycle; each registers its factory here at start-up (app/ fills the table) and
// every other folder opens it through `scenes::open`.
#include <functional>

namespace engine {
class Scene;
}

namespace scenes {

enum class Opener {
  LoadingLobby,  // LoadingLobby::scene(): the way back to the lobby
  LoadingGame,   // LoadingGame::scene(): reads "gameid" and opens that machine
  Lobby,         // Lobby1::scene()
  Game,          // a machine by id 1 … 10 (Game1::scene() … Game10::scene())
  ChestGame,     // CGame
  RewardGame,    // RGame
  BonusGame,     // the bonus wheel, pushed over its machine
};

// Makes the scene (autoreleased, as the engine's create() does); `id` is the machine id for
// Opener::Game and ignored otherwise. A factory may answer null for an id it does not know.
using Factory = std::function<engine::Scene*(int id)>;

void set(Opener which, Factory factory);
bool has(Opener which);
// Empties the table (tests).
void reset();

// The scene, or null when no factory is registered or the factory answers null: then the
// message box "No avaliable game" titled kAPP_NAME is shown and nothing changes.
engine::Scene* open(Opener which, int id = 0);

}  // namespace scenes
