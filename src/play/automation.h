#pragma once

namespace play {

// The play scene's automation commands ("game", "spin", "state", "soh", "booster"), the
// scenes "game1" … "game10", the scene table's machine entry, and plain stand-ins for the
// lobby's loading scene and the bonus game while nobody else has registered them.
void registerAutomation();

}  // namespace play
