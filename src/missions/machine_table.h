#pragma once
// The machine table of the line: which missions belong to which machine, and what unlocking a
// machine early costs. The lobby, the go dialog, the data files and their validator read it here.
#include <array>
#include <cstddef>
#include <cstdint>

namespace missions {

inline constexpr int kMachineCount = 10;
// First mission of machines 1 … 10; entry 11 (index 10) ends machine 10's missions.
inline constexpr std::array<int, 11> kFirstMission{0, 4, 10, 16, 23, 30, 37, 45, 53, 61, 71};
inline constexpr int kMissionCount = 71;
// The lobby map has nodes 0 … 62; node 62 is the "Coming soon" node.
inline constexpr int kMapNodeCount = 63;

// First mission of a machine 1 … 11 (11: the end of the line); 0 for any other number.
int game2task(int machine);
// The machine 1 … 10 a mission belongs to; 0 for a negative mission or one past the line.
int task2game(int mission);
// Gems that unlock a machine early: 0 for machines 1 … 3, 100 for 4, doubling to 6400 for 10.
int64_t game2gems(int machine);
// Missions of a machine (its last mission is game2task(machine + 1) - 1).
inline int missionsOf(int machine) { return game2task(machine + 1) - game2task(machine); }

}  // namespace missions
