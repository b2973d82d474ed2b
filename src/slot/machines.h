#pragma once
// The mathematics of the ten machines: raw configuration strings and the engine set-up.

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "slot/evaluation.h"

namespace zanvik {

inline constexpr int kMachineCount = 10;
inline constexpr int kStyleRollDown = 1;
inline constexpr int kStyleDropDown = 2;

// One call of parser::prepare_combs / prepare_wicombs.
struct comb_rule {
  int code;
  int type;
  std::string_view counts;
  std::string_view multiples;
};

// One call of spinner::prepare_specials_limits / prepare_specials_posibis.
struct special_rule {
  std::string_view code;
  std::string_view value;
};

struct machine_info {
  int id;     // gameID(), 1 ... 10
  int style;  // 1 roll-down, 2 drop-down
  int rows;   // 3 roll-down, 4 drop-down
  int reels;  // 5
  std::string_view codes;
  std::string_view types;
  std::string_view pcs;
  std::string_view weights;
  std::array<comb_rule, 10> combs;          // codes 1 ... 9, then the wild (code 10, type 2)
  std::span<const std::string_view> paylines;  // in order; a line's place is its number
};

// Common to every machine, in the order the set-up applies them.
inline constexpr std::array<special_rule, 2> kSpecialLimits{{{"11", "5"}, {"12", "5"}}};
inline constexpr std::array<special_rule, 2> kSpecialChances{{{"11", "30"}, {"12", "30"}}};
inline constexpr std::array<comb_rule, 2> kWindowCombs{{{11, 3, "3,4,5", "3,4,5"}, {12, 3, "3,4,5", "3,4,5"}}};
// The extra window-wide combination of a symbol-collection mission (its code is the mission's target).
inline constexpr int kCollectionType = 1;
inline constexpr std::string_view kCollectionCounts = "1,2,3,4,5,6,7,8,9,10";
inline constexpr std::string_view kCollectionMultiples = "1,2,3,4,5,6,7,8,9,10";

std::span<const std::string_view> drop_down_paylines();  // 50 lines over rows 0 ... 3
std::span<const std::string_view> roll_down_paylines();  // 20 lines over rows 0 ... 2

// All ten machines, in gameID order.
std::span<const machine_info> machine_catalogue();
// nullptr for an id outside 1 ... 10.
const machine_info* find_machine(int game_id);

// Configures `e` (expected fresh) for machine game_id the way the play scene does: the paylines,
// then spinner::prepare (which shuffles the pools with lrand48), limits 11 then 12, chances 11
// then 12, line combinations 1 ... 9 then the wild, window-wide combinations 11 then 12, and the
// collection combination when collection_code is given. False (engine untouched) for an unknown id.
bool prepare_machine(engine& e, int game_id, std::optional<int> collection_code = std::nullopt);

}  // namespace zanvik
