#pragma once
// A machine as configuration strings: the built-in ones, or one read from a JSON file, applied
// to an engine in the order the play scene applies them.

#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

#include "kernel.h"

namespace zanvik {
struct engine;
}

namespace slotmath {

struct CombConfig {
  int code = 0, type = 1;
  std::string counts, multiples;  // comma lists of equal length
};

struct SpecialConfig {
  std::string code, value;  // one prepare_specials_limits / _posibis call
};

struct MachineConfig {
  std::optional<int> machine;  // label of the sheet (the built-in number when exported)
  Family family = Family::roll_down;
  int rows = 3, reels = 5;
  std::string codes, types, cells, weights;  // the symbol table, one comma list each
  std::vector<std::string> paylines;         // a row per reel, in order
  std::vector<SpecialConfig> special_limits, special_chances;
  std::vector<CombConfig> line_combinations, window_combinations;
};

MachineConfig builtin_config(int machine);  // 1 ... 10

// Configures a fresh engine: the paylines, the symbols (the pool shuffle draws lrand48), limits,
// chances, line combinations, window-wide combinations. prepare_machine does exactly the same
// for a built-in machine.
void configure(zanvik::engine& e, const MachineConfig& c);

Json::Value config_json(const MachineConfig& c);
std::string config_text(const MachineConfig& c);  // the JSON file export writes
// nullopt with one line in *error naming the member and what is wrong with it.
std::optional<MachineConfig> parse_config(const std::string& text, std::string* error);
std::optional<MachineConfig> load_config(const std::string& path, std::string* error);

// Same pools, pays, lines and specials once the strings are read (labels and spelling aside).
bool same_mathematics(const MachineConfig& a, const MachineConfig& b);
// Built-in machines that share machine m's mathematics, m included, ascending.
std::vector<int> machines_sharing(int machine);

}  // namespace slotmath
