/*
 * Holds one factory per scene kind in an array indexed by the enum value and runs the matching one
 * on request. Showing the returned scene is left to the caller of open.
 */
#include "ui/scene_table.h"

#include <array>
#include <cstddef>

#include "config/globals.h"
#include "platform/log.h"
#include "platform/device.h"

namespace scenes {
namespace {

// Relies on BonusGame being the last enumerator: 6 + 1 = 7 slots. A kind added after it would
// index past the end unless this line changes too.
constexpr size_t kOpeners = static_cast<size_t>(Opener::BonusGame) + 1;

std::array<Factory, kOpeners>& table() {
  // Built on first use, so set works even during static initialisation.
  static std::array<Factory, kOpeners> factories;
  return factories;
}

const char* name(Opener which) {
  switch (which) {
    case Opener::LoadingLobby: return "loading-lobby";
    case Opener::LoadingGame: return "loading-game";
    case Opener::Lobby: return "lobby";
    case Opener::Game: return "game";
    case Opener::ChestGame: return "chest game";
    case Opener::RewardGame: return "reward game";
    case Opener::BonusGame: return "bonus game";
  }
  return "?";
}

}  // namespace

void set(Opener which, Factory factory) { table()[static_cast<size_t>(which)] = std::move(factory); }

bool has(Opener which) { return static_cast<bool>(table()[static_cast<size_t>(which)]); }

void reset() {
  for (auto& factory : table()) factory = nullptr;
}

engine::Scene* open(Opener which, int id) {
  const Factory& factory = table()[static_cast<size_t>(which)];
  // Calling an empty std::function throws, so an unfilled slot gives null here instead.
  engine::Scene* scene = factory ? factory(id) : nullptr;
  if (!scene) {
    engine::log("scene table: no %s for id %d", name(which), id);
    engine::Device::messageBox("No avaliable game", kAPP_NAME);
  }
  return scene;
}

}  // namespace scenes
