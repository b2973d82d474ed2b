#pragma once
// A walk through the whole line: every mission played in order on its machine with seeded
// spins through the counting contract, the way the play scene and the reward game count.
#include <string>
#include <vector>

namespace mzo::missions_walk {

struct MissionPlay {
  int mission = 0;
  int machine = 0;
  int type = 0;
  int spins = 0;      // spins until finished (type 5: reward games, 1)
  bool finished = false;
};

struct Walk {
  std::vector<MissionPlay> plays;  // in the order played
  std::string failure;             // empty when every mission finished and the line advanced
};

// Plays the line of the running TaskManger (settings already loaded) from its current mission
// to its end, srand48(seed) first. A mission that needs more than spinLimit spins ends the walk.
Walk walkLine(long seed, int spinLimit = 400);

}  // namespace mzo::missions_walk
