#pragma once
// Outcome evaluation: windows, per-line outcomes, results, spin requests and the engine.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "slot/model.h"
#include "slot/spinner.h"

namespace zanvik {

// Upper bound on the steps of one cascade; a configuration that pays on every refill stops here.
inline constexpr int kMaxCascadeSteps = 1000;

struct window {
  std::vector<reel> reels;       // left to right
  std::vector<reel> new_reels;   // the symbols that entered in this spin
  std::map<int, std::set<int>> clipping;  // reel index -> rows taking part in a line win

  std::vector<std::vector<usymbol>> get_window_usymobls() const;
  std::vector<std::vector<symbol>> get_window_symbols() const;
  void reset();
};

struct outcome {
  outcome() noexcept {}  // user-provided, so a new outcome in a list is not zeroed first

  int64_t payout = 0;
  bool is_win = false;
  line_ints payline;
  line_cells codeline;
  line_ints lookline;

  void reset_looks(int n);
  bool is_five_of_kind() const;
};

struct result {
  int64_t payout = 0;
  bool five_of_kind = false;
  std::vector<outcome> outcomes;  // one per payline, highest payout first
  std::vector<wicombination> wincombs;
  zanvik::window window;

  void reset();
};

struct spin_conf {
  int64_t bet = 0;      // per payline
  int spin_type = 1;    // 1 normal, 2 auto, 3 free
  int family = 1;       // 1 roll-down, 2 drop-down; not read by the engine
  bool with_specials = false;
  std::vector<std::string> forced;  // empty, or one comma list of codes per reel
};

struct engine {
  zanvik::parser parser;
  zanvik::spinner spinner;

  result spin(int64_t bet, int spin_type);
  result spin2(const spin_conf& conf);
  // The same spin into `out`, reusing the storage of the result it held before: a view that
  // keeps one result across spins allocates nothing in the steady state.
  void spin2(const spin_conf& conf, result& out);
  std::vector<result> spin_inc(int64_t bet, int spin_type);
  // The same cascade into `steps`, reusing the storage of the results it holds (and of longer
  // cascades before, kept by the engine): no allocation in the steady state.
  void spin_inc(int64_t bet, int spin_type, std::vector<result>& steps);
  result spin_debug(const std::vector<std::string>& codes_per_reel, int64_t bet);

  void _get_clipping_indexs(result& r) const;
  std::vector<reel> _get_clipped_reels(const result& r) const;

 private:
  void _evaluate(result& r, int64_t bet) const;
  void _clipped_into(const result& r, std::vector<reel>& out) const;
  result& _reuse_step(std::vector<result>& steps, std::size_t& used);

  // Storage reused from spin to spin. A copy of an engine starts with none.
  struct scratch {
    std::vector<reel> survivors;
    std::vector<result> steps;
    std::vector<std::map<int, std::set<int>>::node_type> reels;
    std::vector<std::set<int>::node_type> rows;
    scratch() = default;
    scratch(const scratch&) {}
    scratch(scratch&&) noexcept = default;
    scratch& operator=(const scratch&) { return *this; }
    scratch& operator=(scratch&&) noexcept = default;
  };
  mutable scratch scratch_;
};

struct wwSpinConf {
  spin_conf request;
  spin_conf engine_conf;
  wicomb_matcher_fn wicomb_matcher;
};

struct wwResultConf : wwSpinConf {
  result spin_result;         // roll-down family
  std::vector<result> steps;  // drop-down family, one per cascade step
};

}  // namespace zanvik
