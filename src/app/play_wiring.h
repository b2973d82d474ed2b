#pragma once
// Gives the play scene what it may not include itself: the title bar, the store, the pay table,
// the booster dialog and the full-screen advertisement.

namespace app {

void wirePlayScene();

}  // namespace app
