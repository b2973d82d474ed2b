/*
 * Converts between machine and mission numbers through kFirstMission and prices early unlocks.
 */
#include "missions/machine_table.h"

namespace missions {

int game2task(int machine) {
  if (machine < 1 || machine > kMachineCount + 1) return 0;
  return kFirstMission[static_cast<size_t>(machine - 1)];
}

// The upper bound is exclusive: mission 10 gives machine 3, since 10 <= 10 < 16.
int task2game(int mission) {
  for (int machine = 1; machine <= kMachineCount; ++machine)
    if (game2task(machine) <= mission && mission < game2task(machine + 1)) return machine;
  return 0;
}

int64_t game2gems(int machine) {
  if (machine < 4 || machine > kMachineCount) return 0;
  return int64_t{100} << (machine - 4);
}

}  // namespace missions
