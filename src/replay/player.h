#pragma once
// The player (loadRecord … concludeReplay in replay.h): feeds a record back to the running
// game through the engine's seams, checking at each place that the game meets what the
// recorded run met there.

namespace replay {

// Takes the final answers of the replay that runs, if any and not taken yet.
void takeReplayedFinal();

}  // namespace replay
