#pragma once
// The validator of the line's data files: tasks1.json … tasks10.json and rewards.json.
#include <string>
#include <vector>

namespace mzo::missions_check {

// Every fault of the files in dir, one line each naming file, element, mission and member;
// empty when the line is sound. Pictures and sheet frames are looked up in the asset
// catalogue folder (assets/catalogue).
std::vector<std::string> checkLine(const std::string& dir, const std::string& catalogueDir);

// The reward-game multiplier a type-5 mission n carries: 100 × its highest bet.
long long rewardMultiplier(int mission);

}  // namespace mzo::missions_check
