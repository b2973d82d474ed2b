#pragma once
// Gives the lobby and the chest game what sits beside them on their floor: the slot-bonus game,
// the chest box, the social and more-coins panels, the title bar of the chest game, and the end
// of the process.

namespace app {

void wireLobby();

}  // namespace app
