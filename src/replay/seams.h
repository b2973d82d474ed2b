#pragma once
// The engine's seams that a recorder or a player hooks into.

namespace replay {

// Takes every hook of a recorder or a player away.
void removeHooks();

}  // namespace replay
