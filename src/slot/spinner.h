#pragma once
// The random half of a machine: symbol table, weighted draw pools, window fills.
// window and spin_conf are defined in slot/evaluation.h; include it to call the spin operations.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "slot/model.h"

namespace zanvik {

struct window;
struct spin_conf;

struct spinner {
  std::vector<symbol> normals;       // type != 3, configuration order
  std::vector<symbol> specials;      // type == 3, configuration order
  std::vector<symbol> symbols;       // every symbol, configuration order
  std::map<int, int> weights;        // code -> copies in its pool
  std::vector<symbol> pool;          // shuffled, weighted ordinary symbols
  std::vector<symbol> special_pool;  // shuffled, weighted specials
  std::map<int, int> specials_limits;
  std::map<int, int> specials_posibis;  // 0..99 scale
  std::map<int, symbol> by_code;
  int reels = 0;
  int rows = 0;

  static void prepare(spinner& s, std::string_view codes, std::string_view types, std::string_view pcs,
                      std::string_view weights, int rows, int reels);
  static void prepare_specials_limits(spinner& s, std::string_view codes, std::string_view limits);
  static void prepare_specials_posibis(spinner& s, std::string_view codes, std::string_view chances);
  static void _prepare__symbol_pool(spinner& s);

  window spin(bool with_specials);
  window spin2(const spin_conf& conf);
  // The same spin into `out`, reusing the storage its reels hold from an earlier spin.
  void spin2(const spin_conf& conf, window& out);
  window spin_inc(const std::vector<reel>& survivors);
  window spin_inc(std::vector<reel>&& survivors);  // the same, taking the survivors over
  // spin and spin_inc into `out`, reusing the storage of its reels and new_reels (every field of
  // `out` is rewritten: the same window as the value-returning forms).
  void spin(bool with_specials, window& out);
  void spin_inc(const std::vector<reel>& survivors, window& out);
  window spin_debug(const std::vector<std::string>& codes_per_reel) const;

 private:
  void _spin_into(bool with_specials, window& w);
  void _fill_from_pool(reel& r) const;
  void _place_specials(window& w);
  void _apply_forced(reel& r, std::string_view forced) const;
  void _top_up(window& w) const;
};

}  // namespace zanvik
